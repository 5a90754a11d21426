#include <gtest/gtest.h>

#include <sstream>

#include "support/process.h"
#include "utils/utils.h"

namespace {

utils::DateTime parse_moment(const std::string& text) {
    int y, mo, d, h, mi, s;
    std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    return utils::DateTime::from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), h, mi, s);
}

TEST(OffsetToTimezone, PrefersRegionsThenAlphabetThenFallsBack) {
    const auto january = parse_moment("2024-01-15T12:00:00");
    const std::pair<int, const char*> cases[] = {
        {0, "America/Danmarkshavn"},  // America ranks first
        {330, "Asia/Calcutta"},       // the legacy name sorts before Asia/Kolkata
        {-720, "Etc/GMT+12"},         // no zone of a ranked region
        {7, "America/New_York"},      // no zone at all
    };
    for (const auto& [offset, zone] : cases) {
        EXPECT_EQ(utils::offset_in_minutes_to_timezone_id(offset, january), zone) << offset;
    }
}

TEST(OffsetToTimezone, RemembersTheFirstAnswerForAnOffset) {
    auto first = utils::offset_in_minutes_to_timezone_id(60);
    EXPECT_EQ(utils::offset_in_minutes_to_timezone_id(60), first);
}

// Every offset on a winter, a summer and a date past the zone files' last
// transitions (where their footer rules apply) agrees with Python's zoneinfo.
TEST(OffsetToTimezone, AgreesWithPythonZoneinfo) {
    std::string output = test::run_program(
        {test::python(), (test::source_dir() / "tests/reference/timezone_reference.py").string(),
         "2024-01-15T12:00:00", "2024-07-15T12:00:00", "2041-07-01T06:30:00"});
    std::istringstream lines(output);
    std::string moment, zone;
    int offset = 0;
    int compared = 0;
    while (lines >> moment >> offset >> zone) {
        EXPECT_EQ(utils::offset_in_minutes_to_timezone_id(offset, parse_moment(moment)), zone)
            << moment << " " << offset;
        ++compared;
    }
    EXPECT_GT(compared, 0) << output;
}

}  // namespace
