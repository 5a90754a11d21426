/*
 * Tests the import of uploads and link lists. It covers file extensions and object keys, sorting
 * links into spec links and generic links, and the containers that write generic links to files.
 * It also fetches encrypted uploads from the S3 test server, or reads them from an export folder.
 * Listed stands in for the database readers as a pull sequence, and Logged collects the logged
 * messages so that skipped records can be checked. Encrypted files are made with the openssl
 * command-line tool, using the password that the code under test derives.
 */
#include <gtest/gtest.h>

#include <deque>

#include "export/uploads.h"
#include "support/failure.h"
#include "support/process.h"
#include "support/s3.h"
#include "utils/crypto.h"
#include "utils/error.h"

namespace {

using TestUpload = dast::Upload;

// A sequence over a fixed list, as the database readers hand out records.
template <class T>
struct Listed {
    std::deque<T> items;
    // Returns the items in order, then nullopt when the list is empty, the way the readers end.
    std::optional<T> next() {
        if (items.empty()) return std::nullopt;
        T item = std::move(items.front());
        items.pop_front();
        return item;
    }
};

const utils::Uuid kOrg = *utils::Uuid::parse_canonical("3f2a1c44-8d0e-4b6a-9c1f-5e7d2b8a6c30");
const utils::Uuid kTarget = *utils::Uuid::parse_canonical("a1b2c3d4-e5f6-4789-8abc-def012345678");

// The last group is n in 12 hex digits, e.g. id(1) ends in "000000000001", so each n gives a
// distinct valid UUID.
utils::Uuid id(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "99887766-5544-4332-8110-%012x", n);
    return *utils::Uuid::parse_canonical(text);
}

struct Logged {
    std::vector<std::string> lines;
    utils::Logger logger() {
        // Only the message is recorded; the first argument of the callback is ignored.
        return utils::Logger("import", [this](std::string_view, std::string_view m) { lines.emplace_back(m); });
    }
};

TEST(UploadsImport, ExtensionsAndKeys) {
    // The extension starts at the last dot of the last path part, and leading dots do not count.
    // For example "dir.d/file" gives "", "..x" gives "", "a." gives "." and "...a.b" gives ".b".
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"archive.tar.gz", ".gz"}, {"README", ""},        {std::nullopt, ""},      {".bashrc", ""},
        {"..x", ""},               {"dir.d/file", ""},    {"dir/a.b.json", ".json"}, {"a.", "."},
        {"...a.b", ".b"},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(export_::upload_extension(name), extension) << name.value_or("null");
    // The key is "{owner}/{upload id}{extension}".
    EXPECT_EQ(export_::upload_object_key(kOrg, id(1), ".gz"), kOrg.str() + "/" + id(1).str() + ".gz");
}

TEST(UploadsImport, CategorizesLinks) {
    // The link under /api/inventory/links/ lands in neither list. The link with "?v=2" is not a
    // spec link, so it counts as generic.
    auto [specs, generic] = export_::categorize_links({"https://a.example.test/openapi.json",
                                                       "https://scanner.example.test/api/inventory/links/1/openapi",
                                                       "https://a.example.test/home", "https://a.example.test/s?wsdl",
                                                       "https://a.example.test/openapi.json?v=2"});
    EXPECT_EQ(specs, (std::vector<std::string>{"https://a.example.test/openapi.json", "https://a.example.test/s?wsdl"}));
    EXPECT_EQ(generic, (std::vector<std::string>{"https://a.example.test/home", "https://a.example.test/openapi.json?v=2"}));
}

TEST(UploadsImport, LinkContainersWriteTheGenericLinksAndSkipBrokenLists) {
    Listed<export_::LinkEntry> entries;
    // Target 1 mixes a spec link, generic links and an inventory link. Target 2 holds null, target
    // 3 an empty list, target 4 a list with a number, and target 5 only a spec link.
    entries.items = {
        {id(1), utils::Json::parse(R"(["https://a.example.test/swagger.json", "https://a.example.test/x", "https://q.example.test/api/inventory/links/7", "https://a.example.test/y"])")},
        {id(2), nullptr},
        {id(3), utils::Json::array()},
        {id(4), utils::Json::parse(R"(["https://a.example.test/openapi", 5])")},
        {id(5), utils::Json::parse(R"(["https://a.example.test/openapi"])")},
    };
    Logged log;
    auto containers = export_::read_specs_and_generic_links(std::move(entries), kOrg, "s3://unused", "salt",
                                                                         log.logger());
    auto first = containers.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->target_id, id(1));
    EXPECT_EQ(first->api_specs, std::vector<std::string>{"https://a.example.test/swagger.json"});
    ASSERT_TRUE(first->migrated_upload);
    const TestUpload& upload = first->migrated_upload->upload;
    EXPECT_EQ(upload.owner_id, kOrg);
    EXPECT_EQ(upload.resource_id, id(1));
    EXPECT_EQ(upload.name, "Generic Links.txt");
    // The sizes stay 0 even though the file holds two links.
    EXPECT_EQ(upload.size, 0);
    EXPECT_EQ(upload.current_size, 0);
    EXPECT_EQ(upload.status, true);
    EXPECT_EQ(upload.creator_id, std::nullopt);
    EXPECT_TRUE(upload.actions.is_null());
    // The high nibble of byte 6 is the UUID version, and here it is 4, a random UUID.
    EXPECT_EQ(upload.upload_id.bytes[6] >> 4, 4);
    EXPECT_NE(upload.upload_id, *upload.unique_id);
    std::string path = first->migrated_upload->filename;
    // The generic links are written one per line with a final newline; the spec link and the
    // inventory link are left out.
    EXPECT_EQ(utils::read_file(path), "https://a.example.test/x\nhttps://a.example.test/y\n");

    auto empty = containers.next();  // the null list of target 2 is skipped
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->target_id, id(3));
    EXPECT_FALSE(empty->migrated_upload);
    EXPECT_TRUE(empty->api_specs.empty());
    // Target 4 is skipped because of the number, and target 5 gets a container without an upload,
    // since it has no generic links.
    auto only_specs = containers.next();  // target 4 holds a number
    ASSERT_TRUE(only_specs);
    EXPECT_EQ(only_specs->target_id, id(5));
    EXPECT_FALSE(only_specs->migrated_upload);
    EXPECT_FALSE(containers.next());
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Failed to migrate generic links for target " + id(2).str() +
                                 ": the stored link list is null, not a list",
                             "Failed to migrate generic links for target " + id(4).str() +
                                 ": the stored link list holds a number"}));
    // The file with links belongs to the consumer.
    EXPECT_TRUE(std::filesystem::exists(path));
    // The consumer deletes the links file, because the sequence does not remove it.
    std::filesystem::remove(path);
}

class UploadsOnS3 : public ::testing::Test {
protected:
    const test::S3Server& server = test::S3Server::get();
    // A random prefix keeps each test's objects apart in the shared bucket.
    std::string prefix = "uploads-" + std::to_string(std::rand());
    std::string salt = "uploads-salt-5d1c";
    utils::TempDir dir{"qrv-uploads-test-"};
    blob::S3Storage storage{server.url("qrv-test", prefix)};

    // Stores the content encrypted as the scanner stores upload files.
    void store(const TestUpload& upload, const std::string& content) {
        utils::write_file(dir.path() / "plain", content);
        // The password is the salted SHA-256 of owner id and upload id; openssl reads only the
        // first line of a "file:" password, so the newline is harmless.
        utils::write_file(dir.path() / "pass", utils::sha256(upload.owner_id.str() + upload.upload_id.str(), salt) + "\n",
                          0600);
        // The file is encrypted with AES-256-CBC, a salted header and an MD5 key derivation, and
        // the code under test must decrypt that form.
        test::run_program({"openssl", "enc", "-aes-256-cbc", "-md", "md5", "-salt", "-pass",
                           "file:" + (dir.path() / "pass").string(), "-in", (dir.path() / "plain").string(), "-out",
                           (dir.path() / "sealed").string()});
        // The object is stored under the key the reader derives from the same upload record.
        storage.put_file(export_::upload_object_key(upload.owner_id, upload.upload_id,
                                                    export_::upload_extension(upload.name)),
                         dir.path() / "sealed");
    }
    TestUpload upload(int n, std::optional<std::string> name) {
        TestUpload u;
        u.upload_id = id(n);
        u.owner_id = kOrg;
        u.name = std::move(name);
        return u;
    }
};

TEST_F(UploadsOnS3, FetchesAndDecryptsEachUploadAndRemovesItsFiles) {
    store(upload(1, "archive.tar.gz"), "gzip bytes");
    store(upload(2, "README"), "read me");
    // Upload 3 gets a salted header followed by bytes that are not a valid ciphertext, so
    // decryption fails. Upload 5 is never stored, so fetching it returns a 404.
    storage.put_data(export_::upload_object_key(kOrg, id(3), ".txt"), "Salted__12345678 not a ciphertext!");
    store(upload(4, "last.json"), "{}");
    Listed<TestUpload> entries;
    entries.items = {upload(1, "archive.tar.gz"), upload(2, "README"), upload(3, "broken.txt"), upload(5, "missing.bin"),
                     upload(4, "last.json")};
    Logged log;
    std::vector<std::string> seen;
    std::filesystem::path previous;
    {
        auto files = export_::read_uploads(std::move(entries), server.url("qrv-test", prefix), salt, log.logger());
        while (auto file = files.next()) {
            // Each call to next() deletes the file handed out before, so at most one decrypted
            // file is left on disk.
            if (!previous.empty()) {
                EXPECT_FALSE(std::filesystem::exists(previous));
            }
            previous = file->filename;
            seen.push_back(file->upload.name.value() + "=" + utils::read_file(file->filename));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"archive.tar.gz=gzip bytes", "README=read me", "last.json={}"}));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.lines[0].starts_with("Failed to migrate upload " + id(3).str() + ": ")) << log.lines[0];
    EXPECT_TRUE(log.lines[1].starts_with("Failed to migrate upload " + id(5).str() + ": ")) << log.lines[1];
    EXPECT_NE(log.lines[1].find("404"), std::string::npos);
    // Once the sequence is destroyed, its temporary folder is gone too.
    EXPECT_FALSE(std::filesystem::exists(previous.parent_path()));
}

TEST_F(UploadsOnS3, AbandonedSequenceLeavesNoFileBehind) {
    store(upload(1, "a.txt"), "first");
    Listed<TestUpload> entries;
    entries.items = {upload(1, "a.txt"), upload(2, "b.txt")};
    std::filesystem::path folder;
    {
        auto files = export_::read_uploads(std::move(entries), server.url("qrv-test", prefix), salt);
        auto file = files.next();
        ASSERT_TRUE(file);
        folder = std::filesystem::path(file->filename).parent_path();
        EXPECT_EQ(utils::read_file(file->filename), "first");
    }
    // A sequence abandoned halfway still removes its folder when it is destroyed.
    EXPECT_FALSE(std::filesystem::exists(folder));
    Listed<TestUpload> none;
    auto invalid = export_::read_uploads(std::move(none), "http://not-s3", salt);
    // The bad URL is rejected only when next() first runs, not when the sequence is built.
    EXPECT_EQ(test::failure_message<utils::ValueError>([&] { invalid.next(); }), "Invalid S3 URL: http://not-s3");
}

}  // namespace

namespace {

// An export folder with two uploads (the second without its file in
// `targets`) and the link lists of two targets.
TEST(UploadsImport, ExportFolderUploadsAndLinks) {
    utils::TempDir folder("qrv-export-folder-");
    const std::string salt = "folder-uploads-salt";
    std::filesystem::create_directories(folder.path() / "targets");
    std::filesystem::create_directories(folder.path() / "data" / "dast");
    utils::write_file(folder.path() / "plain", "spec body");
    // The encrypted file of upload 1 goes to targets/{upload id}; upload 2 gets no file and has no
    // name.
    utils::write_file(folder.path() / "pass", utils::sha256(kOrg.str() + id(1).str(), salt) + "\n", 0600);
    test::run_program({"openssl", "enc", "-aes-256-cbc", "-md", "md5", "-salt", "-pass",
                       "file:" + (folder.path() / "pass").string(), "-in", (folder.path() / "plain").string(), "-out",
                       (folder.path() / "targets" / id(1).str()).string()});
    utils::write_file(folder.path() / "data/dast/uploads.jsonl",
                      "{\"upload_id\": \"" + id(1).str() + "\", \"owner_id\": \"" + kOrg.str() + "\", \"name\": \"cafe\"}\n" +
                          "{\"upload_id\": \"" + id(2).str() + "\", \"owner_id\": \"" + kOrg.str() + "\"}\n");
    // After the valid record come a blank line and a record whose target id is not a UUID.
    utils::write_file(folder.path() / "data/dast/links.jsonl",
                      "{\"target_id\": \"" + id(3).str() + "\", \"value\": [\"https://a.example.test/openapi.json\", " +
                          "\"https://a.example.test/home\"]}\n\n{\"target_id\": \"not an id\", \"value\": []}\n");

    Logged log;
    // The URL "unused" is not contacted; uploads are read from the folder's targets directory.
    auto uploads = export_::read_uploads_from_folder(folder.path(), kOrg, "unused", salt, log.logger());
    auto first = uploads.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->upload.name, "cafe");
    EXPECT_EQ(utils::read_file(first->filename), "spec body");
    EXPECT_FALSE(uploads.next());
    ASSERT_EQ(log.lines.size(), 1u);
    // Upload 2 has no file in the folder, so it is logged and skipped.
    EXPECT_TRUE(log.lines[0].starts_with("Failed to migrate upload " + id(2).str() + ": ")) << log.lines[0];

    auto links = export_::read_specs_and_generic_links_from_folder(folder.path(), kOrg);
    auto container = links.next();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->target_id, id(3));
    EXPECT_EQ(container->api_specs, std::vector<std::string>{"https://a.example.test/openapi.json"});
    ASSERT_TRUE(container->migrated_upload);
    EXPECT_EQ(utils::read_file(container->migrated_upload->filename), "https://a.example.test/home\n");
    std::filesystem::remove(container->migrated_upload->filename);
    // Unlike a missing upload file, the invalid target id is not logged and skipped: next() throws
    // ValueError.
    EXPECT_THROW(links.next(), utils::ValueError);
}

}  // namespace
