/*
 * Checks which version names are accepted, with the exact message for each refusal, and which
 * release a requested name selects from a list. The second part covers exact versions, leading
 * version parts, aliases and "latest", and what happens when several releases match.
 */
#include <gtest/gtest.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Version.hpp"

using namespace quillfen::runtimes;

namespace {

// Turns the exception into a string, with "" meaning accepted, so both outcomes fit in one table.
std::string validationMessage(const std::string& name) {
    try {
        version::validateName(name);
        return "";
    } catch (const Error& e) {
        return e.longText();
    }
}

// The order of the checks shows in the messages: 64 digits plus "/" is reported as too long, not
// as a bad character. Names that pass both checks can still fail on shape, by starting with "-" or
// "." or containing "..", while a single "." or "-" at the end is fine.
TEST(VersionNames, ValidationMessages) {
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"22.11.0", ""},
        {"1.", ""},
        {"1-", ""},
        {"+1", ""},
        {"_1", ""},
        {"1_2", ""},
        {"lts-jod", ""},
        {std::string(64, '1'), ""},
        {"", "invalid version : empty or longer than 64 characters"},
        {std::string(65, '1'), "invalid version " + std::string(65, '1') + ": empty or longer than 64 characters"},
        {std::string(64, '1') + "/", "invalid version " + std::string(64, '1') + "/: empty or longer than 64 characters"},
        {"1/2", "invalid version 1/2: only letters, digits and . _ + - are allowed"},
        {"1 2", "invalid version 1 2: only letters, digits and . _ + - are allowed"},
        {"1,2", "invalid version 1,2: only letters, digits and . _ + - are allowed"},
        {"\xC3\xA9", "invalid version \xC3\xA9: only letters, digits and . _ + - are allowed"},
        {"-1", "invalid version -1"},
        {".1", "invalid version .1"},
        {"1..2", "invalid version 1..2"},
        {"..", "invalid version .."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validationMessage(c.name), c.message) << c.name;
        EXPECT_EQ(version::isValidName(c.name), c.message.empty()) << c.name;
    }
}

TEST(VersionNames, PickRelease) {
    std::vector<Release> releases = {
        {"20.1.0", false, {"lts-iron"}, {}, {}},
        {"22.11.0", false, {"lts-jod"}, {}, {}},
        {"23.0.0", false, {}, {}, {}},
    };
    // An assertion, so that a null result stops the test before the next line dereferences it.
    ASSERT_NE(version::pickRelease("lts-jod", releases), nullptr);
    EXPECT_EQ(version::pickRelease("lts-jod", releases)->version, "22.11.0");
    // A partial version must match whole parts: "22" finds 22.11.0 below, but "2" matches neither
    // 20.1.0 nor 22.11.0.
    EXPECT_EQ(version::pickRelease("2", releases), nullptr);
    EXPECT_EQ(version::pickRelease("latest", releases)->version, "23.0.0");
    EXPECT_EQ(version::pickRelease("22", releases)->version, "22.11.0");

    std::vector<Release> twins = {{"1.0.0", false, {}, {}, {"first"}}, {"1.0.0", false, {}, {}, {"second"}}};
    // Among equal versions the first wins, the reverse of the alias rule below; extra is what
    // tells the two apart.
    EXPECT_EQ(version::pickRelease("1.0.0", twins)->extra, "first");

    // The last release carrying an alias wins over an earlier one.
    std::vector<Release> shared = {{"1.0.0", false, {"x"}, {}, {}}, {"0.9.0", false, {"x"}, {}, {}}};
    EXPECT_EQ(version::pickRelease("x", shared)->version, "0.9.0");

    // An alias that names another release's version does not hide that release.
    std::vector<Release> shadowed = {{"2.0.0", false, {"1.0.0"}, {}, {}}, {"1.0.0", false, {}, {}, {}}};
    EXPECT_EQ(version::pickRelease("1.0.0", shadowed)->version, "1.0.0");
    EXPECT_EQ(version::pickRelease("2.0.0", shadowed)->version, "2.0.0");
    // With the span cut to the first release, no version equals 1.0.0 and the alias decides.
    EXPECT_EQ(version::pickRelease("1.0.0", std::span(shadowed).first(1))->version, "2.0.0");
}

} // namespace
