/*
 * Pins the exact text that JsonLine builds, since each expectation compares the whole line,
 * spacing and line end included. Calls chain on one object, fields appear in the order of the
 * calls, and Line() gives the finished text.
 */
#include "json_line.h"

#include <gtest/gtest.h>

#include <string>

namespace qfw::json {
namespace {

TEST(JsonLine, SeparatesFieldsWithCommaAndSpaceAndEndsTheLine) {
    EXPECT_EQ("{}\n", JsonLine().Line());
    EXPECT_EQ(
        "{\"slot\": 5, \"pointer\": -261, \"done\": true, \"lost\": false}\n",
        JsonLine().Number("slot", 5).Number("pointer", -261).Flag("done", true).Flag("lost", false).Line());
}

// Rounding may carry into the whole part: 1.9996 becomes 2.000. An empty optional gives null, but
// an empty list gives [].
TEST(JsonLine, WritesDecimalsWithThreePlacesAndNullForNoValue) {
    EXPECT_EQ("{\"median_ms\": null, \"x\": 1.500, \"y\": -0.013, \"z\": 2.000}\n",
              JsonLine()
                  .Decimal("median_ms", {})
                  .Decimal("x", 1.5)
                  .Decimal("y", -0.0126)
                  .Decimal("z", 1.9996)
                  .Line());
    EXPECT_EQ("{\"round_trip_ms\": [0.250, 12.000], \"none\": []}\n",
              JsonLine().Decimals("round_trip_ms", {0.25, 12}).Decimals("none", {}).Line());
}

TEST(JsonLine, EscapesTextByItsKind) {
    struct Case {
        const char* name;
        std::string input;
        const char* asBytes;
        const char* asText;
    };
    // Bytes escapes everything outside printable ASCII byte by byte, so one UTF-8 character
    // becomes several escapes. Text passes those bytes and 0x7f through unchanged, and escapes
    // only quotes, backslashes and control characters. The length of 4 keeps the final zero byte
    // in the input.
    const Case cases[] = {
        {"plain", "03#", "\"03#\"", "\"03#\""},
        {"quote and backslash", "a\"\\b", "\"a\\\"\\\\b\"", "\"a\\\"\\\\b\""},
        {"control characters", std::string("\x01\n\x1f\0", 4), "\"\\u0001\\u000a\\u001f\\u0000\"",
         "\"\\u0001\\u000a\\u001f\\u0000\""},
        {"delete", "\x7f", "\"\\u007f\"", "\"\x7f\""},
        {"bytes above ASCII", "\x80\xff", "\"\\u0080\\u00ff\"", "\"\x80\xff\""},
        {"UTF-8 text", "\xe4\xb8\xad\xc3\xa9", "\"\\u00e4\\u00b8\\u00ad\\u00c3\\u00a9\"",
         "\"\xe4\xb8\xad\xc3\xa9\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string("{\"k\": ") + c.asBytes + "}\n", JsonLine().Bytes("k", c.input).Line())
            << c.name;
        EXPECT_EQ(std::string("{\"k\": ") + c.asText + "}\n", JsonLine().Text("k", c.input).Line()) << c.name;
    }
}

TEST(JsonLine, WritesArraysOfTextAndNestedObjects) {
    EXPECT_EQ("{\"items\": [\"COM1\", \"a\\\"b\", \"\xe4\xb8\xad\"], \"none\": []}\n",
              JsonLine().Texts("items", {"COM1", "a\"b", "\xe4\xb8\xad"}).Texts("none", {}).Line());
    // A nested object is a JsonLine of its own, put in without the line end that Line() adds, so
    // the result stays on one line.
    const JsonLine rect =
        JsonLine().Number("x", -8).Number("y", 0).Number("width", 1920).Number("height", 1080);
    EXPECT_EQ("{\"iconic\": false, \"monitor\": {\"x\": -8, \"y\": 0, \"width\": 1920, \"height\": 1080}, "
              "\"empty\": {}}\n",
              JsonLine().Flag("iconic", false).Object("monitor", rect).Object("empty", JsonLine()).Line());
}

} // namespace
} // namespace qfw::json
