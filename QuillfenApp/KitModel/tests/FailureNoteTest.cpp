#include "QuillfenApp/KitModel/FailureNote.hpp"

#include <gtest/gtest.h>

#include "QuillfenApp/KitModel/ProblemReport.hpp"

using namespace quillfen::kit;
using quillfen::kit::ProblemReport;

namespace {

// The details as the note sees them: cleaned by the report.
std::string cleaned(const std::string& detail, const std::string& home = "/home/ann") {
    return ProblemReport::make("Couldn't save", detail, "1.2", "Linux 6.1", home).details;
}

using Actions = std::vector<std::string>;

} // namespace

TEST(FailureNoteLayout, FoldsLongOrMultiLineDetails) {
    struct Row {
        const char* name;
        std::string detail;
        bool foldable;
    };
    const Row rows[] = {
        {"short", "Permission denied", false},
        {"140 characters", std::string(140, 'x'), false},
        {"141 characters", std::string(141, 'x'), true},
        // Characters, not bytes: 140 accented letters of two bytes each.
        {"140 two-byte characters", [] {
             std::string s;
             for (int i = 0; i < 140; ++i) {
                 s += "\u00e9";
             }
             return s;
         }(),
         false},
        {"140 with padding trimmed", "  " + std::string(140, 'y') + " \n", false},
        {"line break", "first\nsecond", true},
        {"only a trailing line break", "Permission denied\n", false},
        {"empty", "", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(failureNoteLayout(cleaned(r.detail), false, false, false).foldable, r.foldable) << r.name;
    }
}

TEST(FailureNoteLayout, WhatShowsForEachState) {
    struct Row {
        const char* name;
        std::string detail;
        bool collapsed;
        bool expanded;
        bool canRetry;
        FailureNoteLayout layout;
    };
    const std::string longDetail(141, 'x');
    const Row rows[] = {
        {"short, open", "Disk full", false, false, false, {false, true, 2, "", Actions{"Copy Details", "Report…"}}},
        {"short, open, retry", "Disk full", false, false, true,
         {false, true, 2, "", Actions{"Try Again", "Copy Details", "Report…"}}},
        {"long, two lines", longDetail, false, false, false,
         {true, true, 2, "Details", Actions{"Details", "Copy Details", "Report…"}}},
        {"long, unfolded", longDetail, false, true, true,
         {true, true, 0, "Hide Details", Actions{"Try Again", "Hide Details", "Copy Details", "Report…"}}},
        {"collapsed, hidden", "Disk full", true, false, false,
         {true, false, 2, "Details", Actions{"Details", "Copy Details", "Report…"}}},
        {"collapsed, unfolded", "Disk full", true, true, false,
         {true, true, 0, "Hide Details", Actions{"Hide Details", "Copy Details", "Report…"}}},
        {"empty, collapsed", "", true, false, true, {true, false, 2, "", Actions{"Try Again", "Copy Details", "Report…"}}},
        {"empty", "  \n", false, false, false, {false, false, 2, "", Actions{"Copy Details", "Report…"}}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(failureNoteLayout(cleaned(r.detail), r.collapsed, r.expanded, r.canRetry), r.layout) << r.name;
    }
}

TEST(FailureNoteLayout, HomeFolderCountsAsTilde) {
    // 146 characters with the home written out, 141 as "~/" plus 139: it folds on the
    // cleaned text, which is what it shows.
    const std::string detail = "/home/ann/" + std::string(139, 'z');
    EXPECT_EQ(cleaned(detail), "~/" + std::string(139, 'z'));
    EXPECT_TRUE(failureNoteLayout(cleaned(detail), false, false, false).foldable);
    const std::string shorter = "/home/ann/" + std::string(138, 'z');
    EXPECT_FALSE(failureNoteLayout(cleaned(shorter), false, false, false).foldable);
}
