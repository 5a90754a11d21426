#include <gtest/gtest.h>

#include "utils/uuid.h"

TEST(Uuid, CanonicalRoundTrip) {
    auto u = utils::Uuid::parse_canonical("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->str(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_FALSE(utils::Uuid::parse_canonical("6ba7b810-9dad-11d1-80b4-00c04fd430c"));
}

TEST(Uuid, Version5OfHostNameMatchesStandard) {
    // uuid.uuid5(uuid.NAMESPACE_DNS, "python.org")
    EXPECT_EQ(utils::uuid5(utils::NAMESPACE_DNS, "python.org").str(), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}
