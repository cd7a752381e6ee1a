/*
 * Fixes the exact text that compactJson and prettyJson write for nlohmann values: key order,
 * layout, escapes and numbers. Text that is not UTF-8 must make both throw, wherever in the
 * document it sits.
 */
#include "platform/Json.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using nlohmann::json;
using quillfen::platform::compactJson;
using quillfen::platform::prettyJson;

TEST(Json, PrettyLayoutSortsKeysAndKeepsSlashes) {
    // nlohmann reads a braced list of pairs that start with a string as an object, and other lists
    // as arrays. So "alpha" is an object and "list" an array.
    json value = {{"zeta", 1}, {"alpha", {{"path", "/usr/bin"}, {"list", {1, 2.5, "x"}}}}, {"empty", json::object()}};
    EXPECT_EQ(prettyJson(value),
              "{\n"
              "  \"alpha\" : {\n"
              "    \"list\" : [\n"
              "      1,\n"
              "      2.5,\n"
              "      \"x\"\n"
              "    ],\n"
              "    \"path\" : \"/usr/bin\"\n"
              "  },\n"
              "  \"empty\" : {},\n"
              "  \"zeta\" : 1\n"
              "}");
}

TEST(Json, CompactHasNoWhiteSpace) {
    json value = {{"b", true}, {"a", nullptr}, {"c", json::array()}};
    EXPECT_EQ(compactJson(value), R"({"a":null,"b":true,"c":[]})");
}

TEST(Json, EscapesTable) {
    struct Case {
        std::string text;
        std::string written;
    };
    // The text with a NUL gives its length, as a plain literal would end at the NUL. Letters
    // beyond ASCII are written as they are, not as escapes.
    const Case cases[] = {
        {"a\"b", R"("a\"b")"},
        {"back\\slash", R"("back\\slash")"},
        {"line\nfeed\ttab", R"("line\nfeed\ttab")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x1b[0m", R"("\u001b[0m")"},
        {"caf\xC3\xA9 / ok", "\"caf\xC3\xA9 / ok\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactJson(json(c.text)), c.written) << c.written;
        // What we write must read back to the same text.
        EXPECT_EQ(json::parse(compactJson(json(c.text))).get<std::string>(), c.text);
    }
}

TEST(Json, NumbersTable) {
    // A whole double is written without ".0", so it reads back as an integer.
    EXPECT_EQ(compactJson(json(2.0)), "2");
    EXPECT_EQ(compactJson(json(-0.5)), "-0.5");
    EXPECT_EQ(compactJson(json(0.1)), "0.1");
    // The largest unsigned and smallest signed 64-bit values: a detour through double would change
    // the last digits of the first.
    EXPECT_EQ(compactJson(json(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(compactJson(json(-9223372036854775807ll - 1)), "-9223372036854775808");
    // Only the value is compared, which leaves the spelling of the exponent open.
    EXPECT_EQ(json::parse(compactJson(json(1e300))).get<double>(), 1e300);
}

// A document whose text is not UTF-8 would not read back: the writers refuse it.
TEST(Json, TextThatIsNotUtf8IsRefused) {
    // The first literal is split because "b" would otherwise count as a digit of the hex escape.
    // The bad bytes appear as a whole text, a value, a key and an array element.
    const std::vector<json> documents = {
        json("a\xff" "b"),
        json{{"key", "caf\xe9"}},
        json{{"k\xc3", 1}},
        json::array({"ok", "\xed\xa0\x80"}), // a surrogate
        json("\xf4\x90\x80\x80"),            // past U+10FFFF
        json("\xe2\x82"),                    // cut short
    };
    for (const auto& document : documents) {
        // The message replaces bad bytes, since a plain dump() would itself throw on them.
        EXPECT_THROW(compactJson(document), std::invalid_argument) << document.dump(-1, ' ', false, json::error_handler_t::replace);
        EXPECT_THROW(prettyJson(document), std::invalid_argument);
    }
    EXPECT_EQ(compactJson(json{{"\xf0\x9f\x98\x80", "\xe2\x82\xac"}}), "{\"\xf0\x9f\x98\x80\":\"\xe2\x82\xac\"}");
}
