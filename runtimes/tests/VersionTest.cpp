#include <gtest/gtest.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Version.hpp"

using namespace quillfen::runtimes;

namespace {

std::string validationMessage(const std::string& name) {
    try {
        version::validate_name(name);
        return "";
    } catch (const Error& e) {
        return e.longText();
    }
}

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
        EXPECT_EQ(version::is_valid_name(c.name), c.message.empty()) << c.name;
    }
}

TEST(VersionNames, Parse) {
    auto parts = version::parse("1.0.0-rc.1");
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[1].text, "");
    EXPECT_EQ(parts[3].kind, VersionPart::Kind::Letters);
    EXPECT_EQ(parts[3].text, "rc");
    auto rc1 = version::parse("rc1");
    ASSERT_EQ(rc1.size(), 2u);
    EXPECT_EQ(rc1[0].kind, VersionPart::Kind::Letters);
    EXPECT_EQ(version::parse("3.12.1+20240107").size(), 4u);
    EXPECT_EQ(version::parse("007")[0].text, "7");
}

TEST(VersionNames, AscendingOrder) {
    std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-beta.2", "1.0.0-rc.1",
                                          "1.0.0-rc.9",  "1.0.0-rc.10",   "1.0.0",        "1.0.0.1",
                                          "1.9",         "1.10"};
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            int expected = i < j ? -1 : i > j ? 1 : 0;
            int got = version::compare(ascending[i], ascending[j]);
            EXPECT_EQ((got > 0) - (got < 0), expected) << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(VersionNames, ComparePairs) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.01", "1.1", -1},          {"1.0.0-rc.1", "1.0.0-rc1", -1}, {"1.2", "1.2.0", -1},
        {"1.2.0", "1.2.00", -1},      {"22.1.0", "22.11.0", -1},       {"A", "a", -1},
        {"rc", "rca", -1},            {"9", "10", -1},                 {"22.11.0", "22.11.0", 0},
        {"24.0.0-rc.1", "22.11.0", 1}, {"1.0.0", "1.0.0-rc.1", 1},
    };
    for (const auto& c : cases) {
        int got = version::compare(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        int back = version::compare(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(VersionNames, Matching) {
    struct Case {
        const char* request;
        const char* version;
        bool matches;
    } cases[] = {
        {"22", "22.11.0", true},           {"22", "22.1.0", true},        {"22", "220.1.0", false},
        {"22", "22.0.0-rc.1", false},      {"22.1", "22.1.5", true},      {"22.1", "22.10.0", false},
        {"24.0.0-rc", "24.0.0-rc.1", true}, {"24.0.0-rc.1", "24.0.0-rc.1", true},
        {"24.0.0-rc.1", "24.0.0-rc.1.2", true}, {"24.0.0-rc.1", "24.0.0-rc.10", false},
        {"latest", "1.0.0", true},         {"latest", "1.0.0-rc.1", false}, {"Latest", "1.0.0", false},
        {"Latest", "Latest.1", true},      {"3.12.1", "3.12.1+20240107", true}, {"22", "22", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version::matches(c.request, c.version), c.matches) << c.request << " ~ " << c.version;
    }
    EXPECT_TRUE(version::prefix_matches("latest", "latest"));
    EXPECT_FALSE(version::prefix_matches("latest", "1.0.0"));
}

TEST(VersionNames, PickRelease) {
    std::vector<Release> releases = {
        {"20.1.0", false, {"lts-iron"}, {}, {}},
        {"22.11.0", false, {"lts-jod"}, {}, {}},
        {"23.0.0", false, {}, {}, {}},
    };
    ASSERT_NE(version::pick_release("lts-jod", releases), nullptr);
    EXPECT_EQ(version::pick_release("lts-jod", releases)->version, "22.11.0");
    EXPECT_EQ(version::pick_release("2", releases), nullptr);
    EXPECT_EQ(version::pick_release("latest", releases)->version, "23.0.0");
    EXPECT_EQ(version::pick_release("22", releases)->version, "22.11.0");

    std::vector<Release> twins = {{"1.0.0", false, {}, {}, {"first"}}, {"1.0.0", false, {}, {}, {"second"}}};
    EXPECT_EQ(version::pick_release("1.0.0", twins)->extra, "first");

    // The last release carrying an alias wins over an earlier one.
    std::vector<Release> shared = {{"1.0.0", false, {"x"}, {}, {}}, {"0.9.0", false, {"x"}, {}, {}}};
    EXPECT_EQ(version::pick_release("x", shared)->version, "0.9.0");
}

} // namespace
