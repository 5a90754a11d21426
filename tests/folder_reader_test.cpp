#include <gtest/gtest.h>

#include "export/apihub_storage.h"
#include "export/apihub_tables.h"
#include "export/settings.h"
#include "utils/folder_stream.h"
#include "utils/fs.h"

namespace {

namespace fs = std::filesystem;
using apihub::ApihubTenantSetting;

const char* const SETTING_A = R"({"id": "51000000-0000-4000-8000-000000000001", "key": "cafe", "value": "20240102"})";
const char* const SETTING_B = R"({"id": "51000000-0000-4000-8000-000000000002", "key": "k", "value": "v", "extra": 1})";

class FolderReader : public ::testing::Test {
protected:
    void write(const std::string& file, const std::string& content) {
        fs::create_directories((dir.path() / "data" / file).parent_path());
        utils::write_file(dir.path() / "data" / file, content);
    }
    template <class Stream>
    std::vector<std::string> keys(Stream stream) {
        std::vector<std::string> out;
        while (auto record = stream.next()) out.push_back(record->key);
        return out;
    }
    utils::FolderStream<ApihubTenantSetting> settings(utils::FolderFileOptions options = {}) {
        return utils::read_records_from_folder<ApihubTenantSetting>(dir.path(), "apihub/tenant_settings.jsonl", options);
    }
    std::string failure(utils::FolderFileOptions options) {
        try {
            keys(settings(options));
        } catch (const utils::Error& e) {
            return e.what();
        }
        return "no failure";
    }
    utils::TempDir dir;
};

}  // namespace

TEST_F(FolderReader, BlankLinesAndExtraMembersAreSkippedByDefault) {
    write("apihub/tenant_settings.jsonl", std::string(SETTING_A) + "\n  \n\n" + SETTING_B + "\n");
    EXPECT_EQ(keys(settings()), (std::vector<std::string>{"cafe", "k"}));
    EXPECT_EQ(keys(settings({.first_line_only = true})), (std::vector<std::string>{"cafe"}));
}

TEST_F(FolderReader, ExceptionsOfTheReadersFailWithFileAndLine) {
    write("apihub/tenant_settings.jsonl", std::string(SETTING_A) + "\n\n" + SETTING_B + "\n");
    auto blank = failure({.skip_blank = false});
    EXPECT_NE(blank.find("tenant_settings.jsonl', line 2: invalid JSON"), std::string::npos) << blank;
    auto strict = failure({.members_must_name_fields = true});
    EXPECT_NE(strict.find("line 3: unexpected member 'extra'"), std::string::npos) << strict;

    write("apihub/tenant_settings.jsonl", std::string(SETTING_A) + "\n{\"id\": \"x\"}\n");
    auto bad = failure({});
    EXPECT_NE(bad.find("line 2: field 'id'"), std::string::npos) << bad;
}

TEST_F(FolderReader, MissingFileFailsWhenFirstAdvancedUnlessTheReaderAllowsIt) {
    auto stream = settings();  // nothing happens before the first advance
    EXPECT_THROW(stream.next(), utils::OSError);
    EXPECT_FALSE(export_::read_apihub_api_definition_storage_from_folder(dir.path(), {}).next());
    EXPECT_THROW(export_::read_settings_from_folder(dir.path()), utils::OSError);
}

TEST_F(FolderReader, DefinitionCountFile) {
    EXPECT_EQ(export_::get_api_definition_count_from_folder(dir.path(), {}), 0);
    const std::pair<const char*, std::int64_t> cases[] = {{"3", 3}, {" 42 \nrest", 42}, {"0", 0}};
    for (const auto& [text, count] : cases) {
        write("apihub/api_definition_storage_count.dat", text);
        EXPECT_EQ(export_::get_api_definition_count_from_folder(dir.path(), {}), count) << text;
    }
    for (const char* text : {"", "3a", "x"}) {
        write("apihub/api_definition_storage_count.dat", text);
        EXPECT_THROW(export_::get_api_definition_count_from_folder(dir.path(), {}), utils::ValueError) << text;
    }
}

namespace {

// A line that bundles records, as the wrapper readers meet them.
struct Bundle {
    ApihubTenantSetting setting;
    std::optional<ApihubTenantSetting> extra;
    std::vector<utils::Uuid> ids;
};

Bundle make_bundle(const utils::Json& line) {
    return {utils::decode_member<ApihubTenantSetting>(line, "setting"),
            utils::decode_member_if_present<ApihubTenantSetting>(line, "extra"),
            utils::decode_member<std::vector<utils::Uuid>>(line, "ids")};
}

}  // namespace

TEST_F(FolderReader, BundledRecordsAreBuiltFromMembers) {
    write("x/bundles.jsonl", std::string(R"({"setting": )") + SETTING_A + R"(, "extra": {}, "ids": []})" + "\n" +
                                 R"({"setting": )" + SETTING_A + R"(, "extra": )" + SETTING_B +
                                 R"(, "ids": ["0b000000-0000-4000-8000-000000000001"]})" + "\n" +
                                 R"({"extra": null, "ids": []})" + "\n");
    auto stream = utils::read_records_from_folder<Bundle>(dir.path(), "x/bundles.jsonl", {}, make_bundle);
    auto first = stream.next();
    EXPECT_EQ(first->setting.key, "cafe");
    EXPECT_FALSE(first->extra);
    auto second = stream.next();
    EXPECT_EQ(second->extra->key, "k");
    EXPECT_EQ(second->ids.size(), 1u);
    try {
        stream.next();
        ADD_FAILURE();
    } catch (const utils::ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3: missing member 'setting'"), std::string::npos) << e.what();
    }
}

TEST_F(FolderReader, FirstLineReaders) {
    write("x/one.jsonl", "");
    EXPECT_EQ(utils::read_first_line_from_folder(dir.path(), "x/one.jsonl"), std::nullopt);
    EXPECT_FALSE(utils::read_one_from_folder<ApihubTenantSetting>(dir.path(), "x/one.jsonl"));
    write("x/one.jsonl", "  \n" + std::string(SETTING_A) + "\n");
    EXPECT_EQ(utils::read_first_line_from_folder(dir.path(), "x/one.jsonl"), "  ");
    EXPECT_FALSE(utils::read_one_from_folder<ApihubTenantSetting>(dir.path(), "x/one.jsonl"));
    EXPECT_THROW(utils::read_one_from_folder<ApihubTenantSetting>(dir.path(), "x/one.jsonl", {.skip_blank = false}),
                 utils::ValueError);
    EXPECT_THROW(utils::read_first_line_from_folder(dir.path(), "x/none.jsonl"), utils::OSError);
}
