#include <gtest/gtest.h>

#include <sstream>

#include "support/process.h"
#include "utils/error.h"
#include "utils/utils.h"

using nlohmann::ordered_json;
using utils::Uuid;

namespace {

const Uuid kExpected = *Uuid::parse_canonical("6ba7b810-9dad-11d1-80b4-00c04fd430c8");

TEST(ToUuid, AcceptsEveryLenientSpelling) {
    for (const char* text : {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
                             "6ba7b8109dad11d180b400c04fd430c8", "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
                             "urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6ba7-b810-9dad11d180b400c04fd430c8"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utils::to_uuid(text), kExpected);
        EXPECT_EQ(utils::to_uuid(ordered_json(text)), kExpected);
        EXPECT_EQ(utils::to_uuid_or_none(std::string(text)), kExpected);
    }
    EXPECT_EQ(utils::to_uuid(kExpected), kExpected);
}

TEST(ToUuid, RejectsWhatIsNoUuid) {
    for (const char* text : {"6ba7b8109dad11d180b400c04fd430c", "6ba7b8109dad11d180b400c04fd430c80",
                             "6ba7b8109dad11d180b400c04fd430cg", "", "{}", " 6ba7b8109dad11d180b400c04fd430c8"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(utils::to_uuid(text), utils::ValueError);
    }
    for (const auto& json : {ordered_json(42), ordered_json(nullptr), ordered_json::object()}) {
        EXPECT_THROW(utils::to_uuid(json), utils::TypeError);
    }
    EXPECT_THROW(utils::to_uuid_or_none(ordered_json(42)), utils::TypeError);
}

TEST(ToUuidOrNone, AbsentStaysAbsent) {
    EXPECT_EQ(utils::to_uuid_or_none(std::nullopt), std::nullopt);
    EXPECT_EQ(utils::to_uuid_or_none(ordered_json(nullptr)), std::nullopt);
    EXPECT_EQ(utils::to_uuid_or_none(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(utils::to_uuid_or_none(std::optional<Uuid>(kExpected)), kExpected);
}

// derive_uuid and str_to_uuid agree with Python's uuid and hashlib.
TEST(DerivedUuids, MatchPython) {
    const std::vector<std::pair<Uuid, std::string>> cases = {
        {utils::NAMESPACE_DNS, "python.org"},
        {utils::NAMESPACE_DNS, ""},
        {*Uuid::parse_canonical("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), "sso_settings"},
        {*Uuid::parse_canonical("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), "r\xc3\xb4le \xe6\x9d\xb1"},
    };
    std::vector<std::string> argv = {test::python(), "-c",
                                     "import hashlib, sys, uuid\n"
                                     "a = sys.argv[1:]\n"
                                     "for ns, name in zip(a[::2], a[1::2]):\n"
                                     "    print(uuid.uuid5(uuid.UUID(ns), name),\n"
                                     "          uuid.UUID(hashlib.sha256(name.encode()).hexdigest()[:32]))\n"};
    for (const auto& [ns, name] : cases) {
        argv.push_back(ns.str());
        argv.push_back(name);
    }
    std::istringstream lines(test::run_program(argv));
    for (const auto& [ns, name] : cases) {
        SCOPED_TRACE(name);
        std::string v5, sha;
        ASSERT_TRUE(lines >> v5 >> sha);
        EXPECT_EQ(utils::derive_uuid(ns, name).str(), v5);
        EXPECT_EQ(utils::derive_uuid(ns, name), utils::derive_uuid(ns, name));
        EXPECT_EQ(utils::str_to_uuid(name).str(), sha);
    }
}

TEST(Uuid4, IsRandomWithVersionAndVariantBits) {
    Uuid a = utils::uuid4();
    Uuid b = utils::uuid4();
    EXPECT_NE(a, b);
    for (const Uuid& u : {a, b}) {
        EXPECT_EQ(u.bytes[6] >> 4, 4);
        EXPECT_EQ(u.bytes[8] >> 6, 2);
    }
    EXPECT_EQ(utils::INVALID_UUID.str(), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
