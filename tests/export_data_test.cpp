#include <gtest/gtest.h>

#include "exporter/export_data.h"
#include "support/installation.h"
#include "support/pg.h"
#include "support/process.h"
#include "utils/error.h"

namespace {

namespace fs = std::filesystem;

class ExportData : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec(utils::read_file((test::source_dir() / "tests/fixtures/dialogue_seed.sql").string()));
        settings = *exporter::read_settings(inst.settings_file());
    }
    fs::path run(const std::string& target) {
        testing::internal::CaptureStdout();
        try {
            auto data = exporter::export_data(settings, out.path(), target);
            console = testing::internal::GetCapturedStdout();
            return data;
        } catch (...) {
            console = testing::internal::GetCapturedStdout();
            throw;
        }
    }
    test::TestDatabase db;
    test::Installation inst{db.params()};
    exporter::Settings settings;
    utils::TempDir out;
    std::string console;
};

std::string python_uuid5(const std::string& name) {
    auto r = test::run_process({test::env_or("QRV_PYTHON", "/usr/bin/python3"), "-c",
                                "import sys, uuid; print(uuid.uuid5(uuid.NAMESPACE_DNS, sys.argv[1]))", name});
    return r.out.substr(0, 36);
}

}  // namespace

TEST_F(ExportData, SettingsFolderHoldsTheRecordAndTheLicenceCopy) {
    auto data = run("onpremise");
    EXPECT_EQ(data, out.path() / "data");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(data / "settings")) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"license_info.json", "settings.jsonl"}));
    EXPECT_EQ(utils::read_file(data / "settings" / "license_info.json"), utils::read_file(inst.license_file()));
    for (const char* folder : {"identity", "inventory", "dast", "apihub", "qrv_integrations"}) {
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    }
    EXPECT_NE(console.find("[INFO] Exporting Integration data...\n[INFO] Integration data is exported\n"),
              std::string::npos);
}

TEST_F(ExportData, CloudOrganisationIdIsTheVersion5IdOfTheLicenceKey) {
    utils::Uuid owner = *utils::Uuid::parse_canonical("0b000000-0000-4000-8000-000000000001");
    EXPECT_EQ(exporter::new_organization_id(settings, "onpremise", owner), owner);
    auto first = exporter::new_organization_id(settings, "ondemand", owner);
    EXPECT_EQ(first.str(), python_uuid5(test::Installation::license_key));
    EXPECT_EQ(exporter::new_organization_id(settings, "ondemand", owner), first);
    inst.write_license(R"({"info": {"license_key": "ANOTHER-KEY"}})");
    EXPECT_NE(exporter::new_organization_id(settings, "ondemand", owner), first);

    for (const char* license : {R"({"info": {"license_key": ""}})", R"({"info": {"license_key": null}})",
                                R"({"info": {}})", R"({"major_version": 25})"}) {
        inst.write_license(license);
        try {
            run("ondemand");
            ADD_FAILURE() << license;
        } catch (const utils::Error& e) {
            EXPECT_STREQ(e.what(), "Organization ID not found in license_info.json");
        }
        EXPECT_FALSE(fs::exists(out.path() / "data")) << "nothing is written before the id is known";
    }
}

TEST_F(ExportData, NoOwnerMeansNoOrganisation) {
    db.exec("UPDATE users SET owner_id = '0b000000-0000-4000-8000-000000000002'");
    EXPECT_THROW(run("onpremise"), utils::Error);
}
