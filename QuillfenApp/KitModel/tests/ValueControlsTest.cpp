#include "QuillfenApp/KitModel/ValueControls.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace quillfen::kit;

TEST(NumberFieldParse, Cases) {
    struct Row {
        const char* typed;
        std::optional<double> number;
    };
    const Row rows[] = {
        {"42", 42},
        {"1,5", 1.5},
        {"1.5", 1.5},
        {"12 px", 12},
        {"  7 ", 7},
        {"-5", -5},
        {"-0.25", -0.25},
        {".5", 0.5},
        {"3.", 3},
        {"+3", 3},        // the sign is not kept, the digits are
        {"1e3", 13},      // so is the exponent's letter
        {"€1 234,5", 1234.5},
        {"", std::nullopt},
        {"px", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1-2", std::nullopt},
        {"--1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2.3", std::nullopt},
        {"5-", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(parseTypedNumber(r.typed), r.number) << '"' << r.typed << '"';
    }
}

TEST(NumberFieldParse, TooLargeToBeFiniteIsUnreadable) {
    EXPECT_EQ(parseTypedNumber("1" + std::string(400, '0')), std::nullopt);
    EXPECT_EQ(parseTypedNumber("1" + std::string(300, '0')), 1e300);
}

TEST(NumberFieldCommit, StoresClampedOrSnapsBack) {
    struct Row {
        const char* typed;
        double current;
        ValueRange range;
        std::optional<double> stored;
        const char* text;
    };
    const Row rows[] = {
        {"1,5", 8, {0, 10}, 1.5, "2"},
        {"2,5", 8, {0, 10}, 2.5, "3"},
        {"12 px", 8, {0, 100}, 12, "12"},
        {"999", 8, {0, 100}, 100, "100"},
        {"-5", 8, {0, 100}, 0, "0"},
        {"-5", 8, {-10, 10}, -5, "-5"},
        {"-2,5", 8, {-10, 10}, -2.5, "-3"},
        {"abc", 8, {0, 100}, std::nullopt, "8"},
        {"", 7.5, {0, 100}, std::nullopt, "8"},
        {"1-2", -7.5, {-10, 100}, std::nullopt, "-8"},
        {"0.4", 8, {0, 1}, 0.4, "0"},
    };
    for (const auto& r : rows) {
        const NumberCommit commit = commitNumber(r.typed, r.current, r.range);
        EXPECT_EQ(commit.stored, r.stored) << r.typed;
        EXPECT_EQ(commit.text, r.text) << r.typed;
    }
}

TEST(SliderSnap, ToMultiplesOfTheStepFromZero) {
    struct Row {
        double written;
        double step;
        double stored;
    };
    const Row rows[] = {
        {0.77, 0.05, 0.75},
        {0.775, 0.05, 0.8},  // 15.5 steps: halves away from zero
        {0.724, 0.05, 0.7},
        {-0.775, 0.05, -0.8},
        {13, 5, 15},
        {12.4, 5, 10},
        {12.5, 5, 15},
        {-12.5, 5, -15},
        // A range starting off the grid still snaps to the grid from zero.
        {3.2, 2, 4},
        {0, 0.1, 0},
        {7, 1, 7},
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(snapped(r.written, r.step), r.stored, 1e-12) << r.written << " by " << r.step;
    }
}

TEST(SliderReadout, ScaledRoundedWithUnit) {
    struct Row {
        double value;
        double factor;
        const char* unit;
        const char* text;
    };
    const Row rows[] = {
        {snapped(0.77, 0.05), 100, "%", "75 %"},
        {0.125, 100, "%", "13 %"},
        {0.5, 1, "pt", "1 pt"},
        {-0.5, 1, "pt", "-1 pt"},
        {2.49, 1, "s", "2 s"},
        {14, 1, "", "14 "},
        {0, 100, "%", "0 %"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(sliderReadout(r.value, r.factor, r.unit), r.text) << r.value;
    }
}

TEST(NumberFieldHint, BoundsAsNearestIntegers) {
    EXPECT_EQ(numberFieldHint({0, 100}), "Type a number from 0 to 100");
    EXPECT_EQ(numberFieldHint({0.5, 99.5}), "Type a number from 1 to 100");
    EXPECT_EQ(numberFieldHint({-2.5, 2.4}), "Type a number from -3 to 2");
}

TEST(IntegerText, HalvesAwayFromZero) {
    EXPECT_EQ(integerText(0.5), "1");
    EXPECT_EQ(integerText(-0.5), "-1");
    EXPECT_EQ(integerText(1.4999), "1");
    EXPECT_EQ(integerText(-0.2), "0");
    EXPECT_EQ(integerText(9007199254740993.0), "9007199254740992");
}
