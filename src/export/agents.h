#pragma once
// Readers of the organisation's agents and of the installation's workers,
// both as `Agent` records with status "migrated" and a null `last_seen`.
#include "dast/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// Every agent whose owner is the organisation, with its own token.
utils::RecordStream<dast::Agent> read_agents(utils::Connection& db, const utils::Uuid& organization_id);

// Every worker of the installation (workers have no owner), owned by the
// organisation, named by its description, with a new random token.
utils::RecordStream<dast::Agent> read_workers(utils::Connection& db, const utils::Uuid& organization_id);

// The twin of the readers above: agents and workers alike from an export
// folder's `data/dast/agents.jsonl`. `organization_id` filters nothing.
utils::FolderStream<dast::Agent> read_agents_from_folder(const std::filesystem::path& folder,
                                                         const utils::Uuid& organization_id);

}  // namespace export_
