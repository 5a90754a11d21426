/*
 * Streams the organisation's access-control resources, either from the scanner database or from
 * the JSONL files of an export folder. There are two kinds: the ids of its target groups, and its
 * web targets with the groups they belong to. Each database reader wraps a cursor with a
 * row-mapping lambda, so rows are fetched and converted one at a time as the stream is pulled.
 */
#include "export/resources.h"

namespace export_ {

utils::RecordStream<utils::Uuid> read_collection_resources(utils::Connection& db, const utils::Uuid& organization_id) {
    // The query takes every group whose owner_id is the organisation, with no deletion filter, and
    // reads its single column by position.
    return {utils::Cursor(db, "SELECT group_id FROM public.groups WHERE owner_id = $1", {organization_id}),
            [](const utils::Row& row) { return row.get<utils::Uuid>(0); }};
}

utils::RecordStream<MigratedDastTargetResource> read_target_resources(utils::Connection& db,
                                                                      const utils::Uuid& organization_id) {
    // array_agg gives {NULL} for a target without groups; the nulls go.
    return {utils::Cursor(db,
                          "SELECT t.target_id, array_remove(array_agg(tg.group_id), NULL) AS group_ids "
                          "FROM public.targets t LEFT JOIN public.target2group tg ON tg.target_id = t.target_id "
                          "WHERE t.deleted_at IS NULL AND (t.type IS NULL OR t.type <> 'network') "
                          "AND t.owner_id = $1 GROUP BY t.target_id",
                          {organization_id}),
            [organization_id](const utils::Row& row) {
                // The fields go in order: organisation, group ids, target id. Because array_remove
                // strips the NULL that array_agg yields for an ungrouped target, a target with no
                // group gets an empty list.
                return MigratedDastTargetResource{organization_id, row.get<std::vector<utils::Uuid>>("group_ids"),
                                                  row.get<utils::Uuid>("target_id")};
            }};
}

utils::FolderStream<std::string> read_collection_resources_from_folder(const std::filesystem::path& folder,
                                                                       const utils::Uuid&) {
    return utils::read_records_from_folder<std::string>(
        folder, "identity/collection_resources.jsonl", {}, [](const utils::Json& line) {
            // Only the collection_id member is read, as text. Its form as a UUID is not checked
            // here.
            return utils::decode_member<std::string>(line, "collection_id");
        });
}

utils::FolderStream<MigratedDastTargetResource> read_target_resources_from_folder(const std::filesystem::path& folder,
                                                                                  const utils::Uuid&) {
    // Each line is decoded whole into the record type, with the default folder options.
    return utils::read_records_from_folder<MigratedDastTargetResource>(folder, "identity/target_resources.jsonl");
}

}  // namespace export_
