/*
 * Checks the migration decoder's guessing of UUIDs, timestamps, bytes and text from JSON strings
 * against a Python reference script, and its recursive decoding of maps, lists and typed records.
 * The first test sends every text in TEXTS to the script as one JSON string per line and compares
 * each reply line, in order, with describe() of the C++ result, so both sides must print the same
 * form. The other tests check which containers are walked, the depth limit, that record fields
 * decode by their declared kind, and that a value that does not fit its field raises an error that
 * names the field.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "apihub/models.h"
#include "support/process.h"
#include "utils/migration_decoder.h"

namespace {

using utils::Decoded;
using utils::Json;
using utils::MigrationDecoder;

// Renders a decoded value in the one-line form the reference script prints, trying each
// alternative in turn; anything that is not a UUID, time, bytes or string falls through to
// "other". Text is JSON-dumped so that quotes and escapes compare exactly.
std::string describe(const Decoded& d) {
    if (auto* u = std::get_if<utils::Uuid>(&d.v)) return "uuid " + u->str();
    if (auto* t = std::get_if<utils::DateTime>(&d.v)) {
        // Python writes whole seconds and offsets the same way.
        return "timestamp " + t->iso();
    }
    if (auto* b = std::get_if<utils::Bytes>(&d.v)) return "bytes " + b->hex();
    if (auto* s = std::get_if<std::string>(&d.v)) return "text " + utils::dumps(Json(*s));
    return "other";
}

// Texts chosen to sit on the edges of each guess; Python's own parsers decide.
const char* const TEXTS[] = {
    "cafe", "1234", "", "abc", "ca fe", " cafe", "cafe ", "c afe", "CAFE00", "0x12",
    "0123456789abcdef0123456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef}",
    "urn:uuid:01234567-89AB-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcde",
    "20240102", "2024-01-02", "2024-01-02T03:04:05", "2024-01-02 03:04:05.123+05:30", "2024-01-02T03:04:05Z",
    "20240102T030405", "2024-01-02x03:04", "2024-W01-2", "2024W012", "2024-W53-1", "2020-W53-7", "2024-02-30",
    "2024-01-02T03", "2024-01-02T03:04:05,5-08:00", "2024-01-02T03:04:05.1234567", "2024-01-02T25:00",
    "2024-01-02T03:04:05+0530", "2024-01-02T03:04+01", "2024-13-01", "12345678", "1234-56-78", "Shop API",
};

}  // namespace

TEST(MigrationDecoder, GuessingRuleAgreesWithPythonParsers) {
    std::string input;
    // All texts go in one run, each written as a JSON string on its own line, so the empty string
    // and texts with spaces reach the script exactly as they are.
    for (const char* text : TEXTS) input += utils::dumps(Json(text)) + "\n";
    auto result = test::run_python("decode_reference.py", {}, input);
    // If the script fails there are no lines to compare, so the test stops here and shows the
    // script's stderr.
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream expected(result.out);
    for (const char* text : TEXTS) {
        std::string line;
        // Reply lines are read in step with TEXTS, so the script must print exactly one line per
        // input, in input order.
        std::getline(expected, line);
        EXPECT_EQ(describe(MigrationDecoder::decode_value(Json(text))), line) << text;
    }
}

TEST(MigrationDecoder, DictDecodesMapsAndListElementsButNotListsInLists) {
    Json data = utils::parse_json(
        R"({"a": "cafe", "n": 5, "m": {"d": "2024-01-02"}, "l": [{"x": "1234"}, "ab", ["cd"]], "s": "Shop"})");
    auto decoded = MigrationDecoder::decode_dict(data);
    const auto& map = std::get<utils::DecodedMap>(decoded.v);
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(describe(map[0].second), "bytes cafe");
    EXPECT_EQ(std::get<Json>(map[1].second.v), Json(5));
    // Nested maps are decoded too, and a bare date becomes a timestamp at midnight with no offset.
    EXPECT_EQ(describe(std::get<utils::DecodedMap>(map[2].second.v)[0].second), "timestamp 2024-01-02T00:00:00");
    const auto& list = std::get<utils::DecodedList>(map[3].second.v);
    EXPECT_EQ(describe(std::get<utils::DecodedMap>(list[0].v)[0].second), "bytes 1234");
    EXPECT_EQ(describe(list[1]), "bytes ab");
    // A list inside a list is not walked: it comes back as raw JSON.
    EXPECT_EQ(std::get<Json>(list[2].v), Json::array({"cd"}));
    EXPECT_EQ(describe(map[4].second), "text \"Shop\"");
    // A top-level value that is not an object comes back unchanged as JSON, even when it would
    // decode as bytes.
    EXPECT_EQ(std::get<Json>(MigrationDecoder::decode_dict(Json("cafe")).v), Json("cafe"));

    std::string deep;
    // Each level adds an object that holds a list, so the nesting goes one level past MAX_DEPTH
    // and must raise ValueError.
    for (int i = 0; i < MigrationDecoder::MAX_DEPTH + 1; ++i) deep += R"({"a": [)";
    deep += "1";
    for (int i = 0; i < MigrationDecoder::MAX_DEPTH + 1; ++i) deep += "]}";
    EXPECT_THROW(MigrationDecoder::decode_dict(utils::parse_json(deep)), utils::ValueError);
}

TEST(MigrationDecoder, RecordFieldsDecodeByDeclaredKind) {
    // Fields decode by their declared types. String fields keep hex-like and date-like text as
    // given, the annotations field keeps its inner strings undecoded, and the member "unknown",
    // which has no field, is ignored.
    auto target = MigrationDecoder::decode_to_dataclass<apihub::ApihubApiTarget>(utils::parse_json(
        R"({"id": "a1000000-0000-4000-8000-000000000001", "name": "cafe",
            "alternative_urls": "0123456789abcdef0123456789abcdef", "description": "20240102",
            "annotations": {"when": "2024-01-02", "hex": "cafe"}, "last_scanned": "2024-01-02T03:04:05+00:00",
            "unknown": 1})"));
    EXPECT_EQ(target.name, "cafe");
    EXPECT_EQ(target.alternative_urls, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(target.description, "20240102");
    EXPECT_EQ(target.annotations, utils::parse_json(R"({"when": "2024-01-02", "hex": "cafe"})"));
    EXPECT_EQ(target.last_scanned->iso(), "2024-01-02T03:04:05+00:00");
    EXPECT_EQ(target.definition_format, "");  // no member: the default

    Json json = Json::object({{"a", "cafe"}});
    // When the target is Json, the input comes back unchanged and nothing is guessed.
    EXPECT_EQ(MigrationDecoder::decode_to_dataclass<Json>(json), json);
}

TEST(MigrationDecoder, ValueThatDoesNotFitItsFieldNamesTheField) {
    for (const char* line : {R"({"id": "not-a-uuid"})", R"({"id": "a1000000-0000-4000-8000-000000000001",
                                  "last_scanned": "yesterday"})",
                             R"({"name": 5})"}) {
        try {
            MigrationDecoder::decode_to_dataclass<apihub::ApihubApiTarget>(utils::parse_json(line));
            ADD_FAILURE() << line;
        } catch (const utils::ValueError& e) {
            // Each bad value (a malformed id, an unparseable time, a number given for a string)
            // must raise an error whose message starts with "field '".
            EXPECT_EQ(std::string(e.what()).rfind("field '", 0), 0u) << e.what();
        }
    }
}
