/*
 * Tests the JSON line writer and parsers, the record encoder and decoder, and date-time text. The
 * randomized and document tests build a line-per-value input tagged s, f, i, a, o or j, compute
 * the expected output with the library, and compare it with what a Python reference script prints
 * for the same input. Both sides must therefore see the same values in the same order. Other tests
 * check that the quick parser agrees with the standard one, the nesting depth limit, field
 * descriptions from QRV_RECORD, and exact error messages.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "migrate/export_encoder.h"
#include "utils/decoder.h"
#include "support/process.h"
#include "support/same_json.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/json.h"
#include "utils/utf8.h"

namespace {

using utils::Json;

// Strings travel as hex so that newlines, quotes and control characters in the text cannot break
// the one-value-per-line input.
std::string hex_of(std::string_view s) { return utils::to_hex(s.data(), s.size()); }
// Sends the raw bit pattern rather than decimal text, so -0.0, NaN payloads and every digit reach
// the reference exactly.
std::string bits_of(double d) {
    auto bits = std::bit_cast<std::uint64_t>(d);
    unsigned char be[8];
    // Byte i takes bits 63-8i down to 56-8i, most significant first: 1.0 (bits 0x3FF0000000000000)
    // gives bytes 3F F0 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) be[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    return utils::to_hex(be, 8);
}

// Builds 0 to 11 code points from five pools: escape and boundary specials, printable ASCII, code
// points below 0x800, the whole BMP, and supplementary planes.
std::string random_text(std::mt19937_64& rng) {
    static constexpr char32_t specials[] = {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t', 0, 0x1F, 0x7F, 0x80, 0xFF,
                                            0xE9, 0x2028, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0xD7FF, 0xE000};
    std::u32string s;
    int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) {
        char32_t cp;
        switch (rng() % 5) {
            case 0: cp = specials[rng() % std::size(specials)]; break;
            case 1: cp = 0x20 + rng() % 0x5F; break;
            case 2: cp = rng() % 0x800; break;
            case 3: cp = rng() % 0x10000; break;
            // 0x10000 plus at most 0xFFFFF reaches exactly 0x10FFFF, the highest code point.
            default: cp = 0x10000 + rng() % 0x100000; break;
        }
        // Surrogates cannot be encoded in UTF-8, and write_string refuses an encoded surrogate, so
        // only the BMP pool can hit this range.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'x';
        s.push_back(cp);
    }
    return utils::utf8_encode(s);
}

// One third comes from specials near digit and exponent-form boundaries, extremes, infinities and
// NaN; one third are exact binary fractions; one third are arbitrary bit patterns.
double random_double(std::mt19937_64& rng) {
    static constexpr double specials[] = {0.0, -0.0, 1e16, 1e15, 9999999999999998.0, 1e-4, 1e-5, 0.1, 1.0 / 3,
                                          5e-324, 1.7976931348623157e308, 123456789012345680.0, 1e22, -2.5,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN(), 100.0, 0.0001234};
    switch (rng() % 3) {
        case 0: return specials[rng() % std::size(specials)];
        // An integer in [-1000000, 999999] over 64, e.g. 1/64 = 0.015625, is always exact in a
        // double.
        case 1: return static_cast<double>(static_cast<std::int64_t>(rng() % 2000000) - 1000000) / 64.0;
        default: return std::bit_cast<double>(rng());
    }
}

// What the reference prints differs from the line format in one point: it
// leaves the character 0x7F as it is.
std::string reference_lines(const std::string& input) {
    auto result = test::run_python("json_dumps.py", {}, input);
    // EXPECT rather than ASSERT lets the comparison still run and show the differing output.
    EXPECT_EQ(result.status, 0) << result.err;
    std::string out;
    for (char c : result.out) {
        // No multi-byte UTF-8 sequence contains the byte 0x7F, so this rewrite never splits a
        // character.
        if (c == '\x7f') {
            out += "\\u007f";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

TEST(JsonLine, GeneratedValuesAgreeWithReference) {
    // The fixed seed makes every run produce the same 3000 values.
    std::mt19937_64 rng(20261215);
    std::string input, expected_ours;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // i % 5 cycles through the five kinds, so each kind appears 600 times.
        switch (i % 5) {
            case 0: {
                std::string s = random_text(rng);
                input += "s " + hex_of(s) + "\n";
                utils::write_string(line, s);
                break;
            }
            case 1: {
                double d = random_double(rng);
                input += "f " + bits_of(d) + "\n";
                utils::write_double(line, d);
                break;
            }
            case 2: {
                // Casting the full 64-bit draw covers negative values and both ends of the range.
                auto v = static_cast<long long>(rng());
                input += "i " + std::to_string(v) + "\n";
                utils::write_integer(line, v);
                break;
            }
            case 3: {
                // A list holds 0 to 3 random strings.
                std::vector<std::string> list(rng() % 4);
                std::string payload;
                for (auto& s : list) {
                    s = random_text(rng);
                    // The x before each element keeps an empty string visible: a one-element list
                    // holding "" gives payload "x", while an empty list gives an empty payload.
                    payload += (payload.empty() ? "x" : ",x") + hex_of(s);
                }
                input += "a " + payload + "\n";
                line = migrate::encode_line(list);
                break;
            }
            default: {
                utils::ValueMap map;
                std::string payload;
                for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
                    // The "k<number>" prefix is different for each k, so keys in one map never
                    // repeat.
                    std::string key = "k" + std::to_string(k) + random_text(rng);
                    double d = random_double(rng);
                    map.push_back({key, utils::Value{d}});
                    // Every pair ends with a comma, and an empty map leaves the payload empty.
                    payload += hex_of(key) + "=" + bits_of(d) + ",";
                }
                input += "o " + payload + "\n";
                line = migrate::encode_line(map);
            }
        }
        expected_ours += line + "\n";
    }
    EXPECT_EQ(expected_ours, reference_lines(input));
}

// Checks that parsing then dumping keeps key order, duplicate keys, integers beyond 64 bits and
// float spellings the way the reference does.
TEST(JsonLine, ParsedDocumentsKeepOrderDigitsAndFloatForms) {
    const std::vector<std::string> documents = {
        R"({"z": 1, "a": [1.10, 1E5, -0.0], "m": {"b": null, "a": true}})",
        R"([123456789012345678901234567890, -98765432109876543210, 18446744073709551615, -9223372036854775808])",
        R"({"dup": 1, "x": 2, "dup": 3})",
        R"("caf\u00e9 \ud83d\ude00 \u007f \/ done")",
        R"([0.1, 1e-7, 12345678901234567890.5, 3.0e15, 2.5E+16, 0])",
    };
    std::string input, ours;
    for (const auto& doc : documents) {
        input += "j " + doc + "\n";
        ours += utils::dumps(utils::parse_json(doc)) + "\n";
    }
    EXPECT_EQ(ours, reference_lines(input));
}

// The quick parser takes the common text and builds exactly what the
// standard parser builds; any other text it leaves to the standard parser,
// which then accepts or refuses it.
TEST(JsonLine, QuickParserBuildsWhatTheStandardOneBuildsOrDeclines) {
    using utils::detail::parse_json_quickly;
    using utils::detail::parse_json_standard;
    // Raw UTF-8, the simple escapes, surrounding whitespace, 64-bit edge integers and empty
    // containers all fall in the quick parser's text.
    const std::vector<std::string> quick = {
        R"({"z": 1, "a": [1.10, 1E5, -0.0, -0, 0], "m": {"b": null, "a": true, "c": false}})",
        R"({"dup": 1, "x": 2, "dup": {"y": 3}})",
        " \t\r\n[ \"caf\u00e9 \xf0\x9f\x98\x80 \x7f\", \"\\\"\\\\\\/\\b\\f\\n\\r\\t\" ] \n",
        R"([18446744073709551615, -9223372036854775808, 9223372036854775808, 1.7976931348623157e308])",
        R"({"": {}, "e": [], "n": [[[]]], "s": ""})",
        "\"\"", "0", "true",
    };
    const std::vector<std::string> declined = {
        R"("\u00e9")",                       // \u escapes
        R"([18446744073709551616, -9223372036854775809])",  // beyond 64 bits: digits kept
        "[1e400]", "[1e-400]",               // beyond the range of a double
        "\xef\xbb\xbf{}",                     // byte order mark
        std::string(utils::MAX_JSON_DEPTH + 1, '[') + std::string(utils::MAX_JSON_DEPTH + 1, ']'),
    };
    const std::vector<std::string> malformed = {
        "", " ", "{", "[1,]", "[,1]", "{\"a\" 1}", "{\"a\": 1,}", "{a: 1}", "[01]", "[1.]", "[.5]", "[+1]",
        "[1e]", "[-]", "[--1]", "tru", "nulls", "[1] 2", "\"a", "\"\\x\"", "\"\t\"", "\"\xff\"", "\"\xed\xa0\x80\"",
        "\"\xc0\xaf\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"", std::string("[1]\0", 4), "{\"a\": 1 \"b\": 2}", "NaN", "[Infinity]",
    };
    for (const auto& text : quick) {
        auto value = parse_json_quickly(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(test::same_json(*value, parse_json_standard(text))) << text;
    }
    for (const auto& text : declined) {
        EXPECT_FALSE(parse_json_quickly(text).has_value()) << text;
        // The standard parser may refuse declined text with ValueError; any other exception fails
        // the test.
        EXPECT_NO_FATAL_FAILURE(try { parse_json_standard(text); } catch (const utils::ValueError&) {});
    }
    for (const auto& text : malformed) {
        EXPECT_FALSE(parse_json_quickly(text).has_value()) << text;
        // The public parse_json must refuse each of these after the quick parser declines them.
        EXPECT_THROW(utils::parse_json(text), utils::ValueError) << text;
    }
    // Integers beyond 64 bits go through the public entry point and come out as the standard
    // parser builds them.
    EXPECT_TRUE(test::same_json(utils::parse_json(declined[1]), parse_json_standard(declined[1])));
}

TEST(JsonLine, RejectsMalformedTextAndJson) {
    std::string out;
    // Writing refuses invalid UTF-8 rather than passing bytes through.
    EXPECT_THROW(utils::write_string(out, "\xff"), utils::ValueError);
    EXPECT_THROW(utils::write_string(out, "\xed\xa0\x80"), utils::ValueError);  // encoded surrogate
    EXPECT_THROW(utils::parse_json("{\"a\": }"), utils::ValueError);
}

TEST(JsonLine, DepthRuleBoundsParsingAndWriting) {
    auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open;
        for (std::size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    const std::string refusal = "invalid JSON text: JSON nested deeper than 512 levels";
    // Deep enough to overflow any stack if walked by recursion.
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\": ", "}"}}) {
        // Builds exactly MAX_JSON_DEPTH levels; inserting 1 before the first close gives a value
        // at the centre, e.g. "[[]]" becomes "[[1]]".
        std::string deepest = nested(utils::MAX_JSON_DEPTH, open, std::string(close));
        deepest.replace(deepest.find(close), 0, "1");
        // The round trip matching the text shows that the deepest allowed nesting is accepted and
        // that dumps writes ", " and ": " as spelled here.
        EXPECT_EQ(utils::dumps(utils::parse_json(deepest)), deepest);
        // Both one level past the limit and a far deeper text must give the same refusal.
        for (std::size_t depth : {utils::MAX_JSON_DEPTH + 1, std::size_t{100000}}) {
            try {
                utils::parse_json(nested(depth, open, close));
                ADD_FAILURE() << "parsed " << depth << " levels";
            } catch (const utils::ValueError& e) {
                EXPECT_EQ(std::string(e.what()), refusal);
            }
        }
    }
    utils::Json built = 1;
    // The loop runs MAX_JSON_DEPTH + 1 times, so the tree is one level too deep for the writer
    // even though it was never parsed.
    for (std::size_t i = 0; i <= utils::MAX_JSON_DEPTH; ++i) built = utils::Json::array({std::move(built)});
    std::string out;
    EXPECT_THROW(utils::write_json(out, built), utils::ValueError);
}

namespace rec {

struct Inner {
    std::string name;
    std::optional<std::int64_t> count;
};
// The listed order is the order fields are encoded and described.
QRV_RECORD(Inner, name, count)

struct Outer {
    utils::Uuid id;
    utils::DateTime at;
    utils::DateTime naive;
    utils::Bytes raw;
    std::optional<std::string> absent;
    std::vector<Inner> items;
    utils::Json doc;
    // These defaults fill encoding when unset but do not excuse the fields from being present when
    // decoding.
    double ratio = 1.0;
    bool flag = false;
};
// Nine fields, matched by the size check in the description test.
QRV_RECORD(Outer, id, at, naive, raw, absent, items, doc, ratio, flag)

}  // namespace rec

TEST(RecordEncoder, WritesFieldsInOrderWithTextForms) {
    // ratio and flag take their defaults, which encode as 1.0 and false.
    rec::Outer outer{
        *utils::Uuid::parse_canonical("0F0E0D0C-0B0A-4908-8706-050403020100"),
        utils::DateTime::from_civil(2024, 1, 2, 3, 4, 5, 0, std::chrono::seconds(0)),
        utils::DateTime::from_civil(2024, 1, 2, 3, 4, 5, 123000),
        utils::Bytes{{0x00, 0xAB}},
        std::nullopt,
        {{"é", 3}, {"b", std::nullopt}},
        utils::parse_json(R"({"k": [1, {"n": null}]})"),
    };
    // Expected text shows the UUID lowercased, a zero offset as +00:00, a naive time with six
    // fraction digits, bytes as hex and é escaped.
    EXPECT_EQ(migrate::encode_line(outer),
              R"({"id": "0f0e0d0c-0b0a-4908-8706-050403020100", "at": "2024-01-02T03:04:05+00:00", )"
              R"("naive": "2024-01-02T03:04:05.123000", "raw": "00ab", "absent": null, )"
              R"("items": [{"name": "\u00e9", "count": 3}, {"name": "b", "count": null}], )"
              R"("doc": {"k": [1, {"n": null}]}, "ratio": 1.0, "flag": false})");
}

TEST(RecordEncoder, DescribesFieldsForDecoderAndSchemaChecks) {
    auto fields = utils::fields_of<rec::Outer>();
    // One description per listed field; index 4 is the optional text field absent, index 5 the
    // list of Inner.
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[0].name, "id");
    EXPECT_EQ(fields[0].type, "uuid");
    EXPECT_FALSE(fields[0].optional);
    EXPECT_EQ(fields[4].type, "text");
    EXPECT_TRUE(fields[4].optional);
    EXPECT_EQ(fields[5].type, "list[Inner]");
    EXPECT_EQ(utils::record_name<rec::Outer>(), "Outer");
}

TEST(RecordEncoder, UnencodableValueFailsNamingItsTypeAndWritesNothing) {
    utils::TempDir dir;
    auto path = dir.path() / "out.jsonl";
    migrate::JsonlWriter writer(path);
    // The first record goes to the file before the failing one is tried.
    writer.write(utils::ValueMap{{"ok", utils::Value{std::int64_t{1}}}});
    utils::ValueMap bad{{"ok", utils::Value{std::int64_t{2}}}, {"when", utils::Value{utils::Unencodable{"date"}}}};
    try {
        writer.write(bad);
        FAIL() << "expected a failure";
    } catch (const utils::TypeError& e) {
        // The failing map's first field is encodable, yet the file afterwards holds only the first
        // record, so a failed record leaves no partial line.
        EXPECT_STREQ(e.what(), "Object of type date is not JSON serializable");
    }
    writer.close();
    EXPECT_EQ(utils::read_file(path), "{\"ok\": 1}\n");
}

// Each Postgres spelling and its ISO form must both print as the ISO form: short offsets widen to
// +hh:mm, fractions pad to six digits, and offsets with seconds are kept.
TEST(DateTimeText, OffsetsAndFractions) {
    struct Case {
        const char* postgres;
        const char* iso;
    } cases[] = {
        {"2024-01-02 03:04:05+00", "2024-01-02T03:04:05+00:00"},
        {"2024-01-02 03:04:05.5+05:30", "2024-01-02T03:04:05.500000+05:30"},
        {"1901-12-13 20:45:52-00:53:28", "1901-12-13T20:45:52-00:53:28"},
        {"0001-01-01 00:00:00", "0001-01-01T00:00:00"},
        {"2024-02-29 23:59:59.000001", "2024-02-29T23:59:59.000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::DateTime::parse(c.postgres).iso(), c.iso) << c.postgres;
        EXPECT_EQ(utils::DateTime::parse(c.iso).iso(), c.iso);
    }
    EXPECT_EQ(utils::DateTime::min().iso(), "0001-01-01T00:00:00");
    // Postgres's infinity has no date-time value and is refused.
    EXPECT_THROW(utils::DateTime::parse("infinity"), utils::ValueError);
}

TEST(RecordDecoder, EncodedRecordsReadBackAndMissingFieldsAreNamed) {
    // Seven microseconds with a -3600 second offset, and the minimum naive time, test the edge
    // forms.
    rec::Outer outer{*utils::Uuid::parse_canonical("0f0e0d0c-0b0a-4908-8706-050403020100"),
                     utils::DateTime::from_civil(2024, 1, 2, 3, 4, 5, 7, std::chrono::seconds(-3600)),
                     utils::DateTime::min(),
                     utils::Bytes{{0x00, 0xAB}},
                     "text",
                     {{"é", 3}},
                     utils::parse_json(R"({"k": [1]})"),
                     0.5,
                     true};
    std::string line = migrate::encode_line(outer);
    auto map = utils::parse_json(line);
    // An unknown key must be ignored by the filtering decoder without changing the re-encoded
    // line.
    map["unknown"] = 1;
    EXPECT_EQ(migrate::encode_line(utils::from_dict_with_filter<rec::Outer>(map)), line);

    // Removing the two defaulted fields must still be refused, and the message lists them in field
    // order.
    map.erase("ratio");
    map.erase("flag");
    try {
        utils::from_dict_with_filter<rec::Outer>(map);
        FAIL() << "fields with defaults must be present too";
    } catch (const utils::ValueError& e) {
        EXPECT_STREQ(e.what(), "Missing fields for Outer: {'ratio', 'flag'}");
    }
    // A map with name of the wrong type and no count must be refused.
    EXPECT_THROW(utils::decode<rec::Inner>(utils::parse_json(R"({"name": 5})")), utils::ValueError);
}
