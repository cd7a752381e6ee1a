#include "QuillfenApp/KitModel/GlyphQuery.hpp"

#include <gtest/gtest.h>

using quillfen::kit::normalisedGlyphQuery;

TEST(GlyphQuery, TrimsSpacesAndTabsButNotLineBreaksAndLowerCases) {
    struct Row {
        const char* name;
        const char* query;
        const char* normalised;
    };
    const Row rows[] = {
        {"plain", "star", "star"},
        {"capitals and surrounding spaces", "  Star.Fill ", "star.fill"},
        {"only spaces", "    ", ""},
        {"empty", "", ""},
        {"tabs", "\tFolder\t", "folder"},
        {"inner spaces kept", " Arrow  Right ", "arrow  right"},
        {"no-break space", "\u00A0doc\u00A0", "doc"},
        {"ideographic and thin spaces", "\u3000\u2009gear\u202F\u205F", "gear"},
        {"ogham space mark", "\u1680bolt", "bolt"},
        {"line feed stays", "\nbolt\n", "\nbolt\n"},
        {"carriage return stays", "bolt\r", "bolt\r"},
        {"line separator stays", "\u2028bolt", "\u2028bolt"},
        {"spaces outside a line break go", " \n bolt \n ", "\n bolt \n"},
        {"non-ASCII capitals", " ÄPFEL ΣΟΦΙΑ", "äpfel σοφια"},
        {"emoji untouched", " 🚀 ", "🚀"},
        {"zero-width space is not a space", "\u200Bx", "\u200Bx"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(normalisedGlyphQuery(row.query), row.normalised) << row.name;
    }
}
