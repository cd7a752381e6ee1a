#include "platform/VersionOrder.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quillfen::platform;

namespace {

TEST(VersionOrder, Parts) {
    using Kind = VersionPart::Kind;
    struct Case {
        std::string_view version;
        std::vector<VersionPart> parts;
    };
    const Case cases[] = {
        {"1.0.0-rc.1", {{Kind::number, "1"}, {Kind::number, ""}, {Kind::number, ""}, {Kind::letters, "rc"}, {Kind::number, "1"}}},
        {"1.02.0-rc.10", {{Kind::number, "1"}, {Kind::number, "2"}, {Kind::number, ""}, {Kind::letters, "rc"}, {Kind::number, "10"}}},
        {"rc1", {{Kind::letters, "rc"}, {Kind::number, "1"}}},
        {"3.12.1+20240107", {{Kind::number, "3"}, {Kind::number, "12"}, {Kind::number, "1"}, {Kind::number, "20240107"}}},
        {"007", {{Kind::number, "7"}}},
        {"v1_B", {{Kind::letters, "v"}, {Kind::number, "1"}, {Kind::letters, "B"}}},
        {"..-", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionParts(c.version), c.parts) << c.version;
    }
}

TEST(VersionOrder, AscendingOrder) {
    const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-beta.2", "1.0.0-rc.1",
                                                "1.0.0-rc.9",  "1.0.0-rc.10",   "1.0.0",        "1.0.0.1",
                                                "1.9",         "1.10"};
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(compareVersions(ascending[i], ascending[j]), i < j ? -1 : i > j ? 1 : 0)
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(VersionOrder, ComparePairs) {
    struct Case {
        std::string_view a, b;
        int expected;
    };
    const Case cases[] = {
        {"1.01", "1.1", -1},         {"1.0.0-rc.1", "1.0.0-rc1", -1}, {"1.2", "1.2.0", -1},
        {"1.2.0", "1.2.00", -1},     {"22.1.0", "22.11.0", -1},       {"A", "a", -1},
        {"rc", "rca", -1},           {"9", "10", -1},                 {"22.11.0", "22.11.0", 0},
        {"24.0.0-rc.1", "22.11.0", 1}, {"1.0.0", "1.0.0-rc.1", 1},   {"1.10", "1.9", 1},
        {"1.0.0", "1.0.0.1", -1},    {"2.0-beta.2", "2.0-beta.10", -1}, {"2.0-beta", "2.0-beta.1", -1},
        {"1.02", "1.2", -1},         {"v1.2.3", "1.2.3", -1},         {"1.0", "1.00", -1},
        {"1.0-RC", "1.0-rc", -1},    {"3.3.0", "3.3.0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(VersionOrder, Prerelease) {
    EXPECT_TRUE(isPrereleaseVersion("v1.2.3"));
    EXPECT_TRUE(isPrereleaseVersion("1.0.0-rc.1"));
    EXPECT_FALSE(isPrereleaseVersion("3.12.1+20240107"));
    EXPECT_FALSE(isPrereleaseVersion(""));
}

TEST(VersionOrder, Matching) {
    struct Case {
        std::string_view request, version;
        bool matches;
    };
    const Case cases[] = {
        {"22", "22.11.0", true},           {"22", "22.1.0", true},          {"22", "220.1.0", false},
        {"22", "22.0.0-rc.1", false},      {"22.1", "22.1.5", true},        {"22.1", "22.10.0", false},
        {"24.0.0-rc", "24.0.0-rc.1", true}, {"24.0.0-rc.1", "24.0.0-rc.1", true},
        {"24.0.0-rc.1", "24.0.0-rc.1.2", true}, {"24.0.0-rc.1", "24.0.0-rc.10", false},
        {"latest", "1.0.0", true},         {"latest", "1.0.0-rc.1", false}, {"Latest", "1.0.0", false},
        {"Latest", "Latest.1", true},      {"3.12.1", "3.12.1+20240107", true}, {"22", "22", true},
        {"2", "22.1.0", false},            {"21", "21+35", true},           {"22.1.0.5", "22.1.0", false},
        {"1.0", "21.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionMatches(c.request, c.version), c.matches) << c.request << " ~ " << c.version;
    }
    EXPECT_TRUE(versionPrefixMatches("latest", "latest"));
    EXPECT_FALSE(versionPrefixMatches("latest", "1.0.0"));
    EXPECT_TRUE(versionPrefixMatches("22", "22.1.0"));
}

TEST(VersionOrder, NameProblems) {
    using Problem = VersionNameProblem;
    struct Case {
        std::string name;
        Problem problem;
    };
    const Case cases[] = {
        {"22.11.0", Problem::none},
        {"1.", Problem::none},
        {"1-", Problem::none},
        {"+1", Problem::none},
        {"_1", Problem::none},
        {"lts-jod", Problem::none},
        {"21.0.2+13", Problem::none},
        {std::string(64, '1'), Problem::none},
        {"", Problem::length},
        {std::string(65, '1'), Problem::length},
        {std::string(64, '1') + "/", Problem::length},
        {"1/2", Problem::characters},
        {"1 2", Problem::characters},
        {"\xC3\xA9", Problem::characters},
        {"-1", Problem::shape},
        {".1", Problem::shape},
        {"1..2", Problem::shape},
        {"..", Problem::shape},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionNameProblem(c.name), c.problem) << c.name;
        EXPECT_EQ(isValidVersionName(c.name), c.problem == Problem::none) << c.name;
    }
}

} // namespace
