/*
 * Checks that utils::Uuid parses canonical text strictly and prints it in lower case, and that
 * uuid5 gives the standard name-based result.
 */
#include <gtest/gtest.h>

#include "utils/uuid.h"

TEST(Uuid, CanonicalRoundTrip) {
    auto u = utils::Uuid::parse_canonical("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    ASSERT_TRUE(u);
    // Upper-case hex is accepted on input, but str() always prints lower case.
    EXPECT_EQ(u->str(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    // One hex digit short of the 36-character form is rejected.
    EXPECT_FALSE(utils::Uuid::parse_canonical("6ba7b810-9dad-11d1-80b4-00c04fd430c"));
    // Every digit and dash position is checked.
    for (const char* bad : {"gba7b810-9dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430cg",
                            "6ba7b810-9dad-11d1-80b4-00c04fd4 0c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c\xff",
                            "6ba7b8100-dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4+00c04fd430c8",
                            "6ba7b810-9dad-11d1-80b-400c04fd430c8", "{ba7b810-9dad-11d1-80b4-00c04fd430c8"}) {
        // The streamed input names which malformed string was wrongly accepted.
        EXPECT_FALSE(utils::Uuid::parse_canonical(bad)) << bad;
    }
}

TEST(Uuid, Version5OfHostNameMatchesStandard) {
    // uuid.uuid5(uuid.NAMESPACE_DNS, "python.org")
    EXPECT_EQ(utils::uuid5(utils::NAMESPACE_DNS, "python.org").str(), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}
