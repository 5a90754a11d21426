/*
 * Tests the email rewriting used for migrated accounts and the dotted key-path helpers that read
 * and write nested values in nlohmann ordered_json.
 */
#include <gtest/gtest.h>

#include "utils/dict_util.h"
#include "utils/email.h"
#include "utils/error.h"

using nlohmann::ordered_json;

namespace {

TEST(TransformEmail, LowerCasesAndMarksMigratedAddresses) {
    struct Case {
        const char* email;
        bool descriptor;
        const char* expected;
    };
    // Without the descriptor flag, addresses are only lower-cased, non-ASCII UTF-8 letters
    // included. With it, "+migrated" goes before the first '@', or "-migrated" is appended when
    // the local part already has a '+'.
    const Case cases[] = {
        {"Alice.Smith@Example.COM", false, "alice.smith@example.com"},
        {"no-at-sign", false, "no-at-sign"},
        {"\xc3\x84nne@Exampl\xc3\x89.org", false, "\xc3\xa4nne@exampl\xc3\xa9.org"},
        {"Bob@Example.com", true, "bob+migrated@example.com"},
        {"bob+tag@example.com", true, "bob+tag-migrated@example.com"},
        {"a@b@c", true, "a+migrated@b@c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::transform_email(c.email, c.descriptor), c.expected) << c.email;
    }
    try {
        utils::transform_email("No-At-Sign", true);
        FAIL();
    } catch (const utils::ValueError& e) {
        // The message carries the lower-cased input, so lowering happens before the format check.
        EXPECT_STREQ(e.what(), "Invalid email format: no-at-sign");
    }
}

TEST(DottedPaths, ReadAndWriteNestedValues) {
    auto config = utils::make_path_config({{"login", {"credentials.password", "user"}}});
    // Each dotted string is split on '.' into one KeyPath, and input order is kept.
    ASSERT_EQ(config["login"], (std::vector<utils::KeyPath>{{"credentials", "password"}, {"user"}}));

    ordered_json data = {{"credentials", {{"password", "x"}, {"n", 1}}}, {"user", nullptr}, {"s", "text"}};
    EXPECT_EQ(utils::get_value_from_path(data, {"credentials", "password"}), "x");
    // A missing key, or a walk into a non-object as in the next line, yields nullopt rather than
    // throwing.
    EXPECT_EQ(utils::get_value_from_path(data, {"missing", "password"}), std::nullopt);
    EXPECT_EQ(utils::get_value_from_path(data, {"s", "deeper"}), std::nullopt);
    for (const utils::KeyPath& path : {utils::KeyPath{"credentials", "n"}, utils::KeyPath{"user"}}) {
        try {
            // A leaf that exists but is not a string, such as a number or null, throws TypeError.
            utils::get_value_from_path(data, path);
            FAIL() << path.back();
        } catch (const utils::TypeError& e) {
            EXPECT_STREQ(e.what(), "Value is not a string");
        }
    }

    ordered_json empty = ordered_json::object();
    // Missing intermediate objects are created on the way down.
    utils::set_value_in_path(empty, {"a", "b", "c"}, "v");
    EXPECT_EQ(empty, ordered_json::parse(R"({"a":{"b":{"c":"v"}}})"));
    utils::set_value_in_path(data, {"credentials", "password"}, "plain");
    // The dump shows the value replaced in place with the existing key order kept.
    EXPECT_EQ(data.dump(), R"({"credentials":{"password":"plain","n":1},"user":null,"s":"text"})");
    // Writing through a string or null intermediate throws rather than turning it into an object.
    EXPECT_THROW(utils::set_value_in_path(data, {"s", "x"}, 1), utils::TypeError);
    EXPECT_THROW(utils::set_value_in_path(data, {"user", "x"}, 1), utils::TypeError);
}

}  // namespace
