#include "QuillfenApp/KitModel/ChoiceList.hpp"

#include <gtest/gtest.h>

using namespace quillfen::kit;

namespace {

struct Entry {
    std::string id;
    std::string title;
    std::optional<std::string> aside = std::nullopt;
    std::optional<std::string> detail = std::nullopt;
    std::optional<std::string> section = std::nullopt;
    bool isChosen = false;
    bool isAction = false;
};

// A list whose entries and owner write down what they are asked to do.
struct Owner {
    std::vector<std::string> chosen;
    int restores = 0;
    int closes = 0;

    ChoiceListState list(const std::vector<Entry>& entries, bool previews) {
        std::vector<ChoiceItem> items;
        for (const auto& e : entries) {
            items.push_back(ChoiceItem{.id = e.id,
                                       .title = e.title,
                                       .aside = e.aside,
                                       .detail = e.detail,
                                       .section = e.section,
                                       .isChosen = e.isChosen,
                                       .isAction = e.isAction,
                                       .choose = [this, id = e.id] { chosen.push_back(id); }});
        }
        return ChoiceListState(std::move(items), previews,
                               {.restore = [this] { ++restores; }, .close = [this] { ++closes; }});
    }
};

std::vector<Entry> lettered(size_t count, size_t chosen = SIZE_MAX) {
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        const std::string id(1, static_cast<char>('a' + i));
        entries.push_back({.id = id, .title = "Entry " + id, .isChosen = i == chosen});
    }
    return entries;
}

std::vector<std::string> filteredIds(const ChoiceListState& list) {
    std::vector<std::string> ids;
    for (size_t i : list.filtered()) {
        ids.push_back(list.items()[i].id);
    }
    return ids;
}

using Ids = std::vector<std::string>;

} // namespace

TEST(ChoiceListFilter, TitleThenAsideAsASubstringAfterTrimmingAndLowering) {
    const std::vector<Entry> entries{
        {.id = "alpha", .title = "Alpha", .aside = "first letter"},
        {.id = "beta", .title = "Beta", .detail = "gamma-like", .section = "Greek"},
        {.id = "composed", .title = "Caf\u00E9"},
        {.id = "decomposed", .title = "Cafe\u0301"},
        {.id = "plain", .title = "Cafeteria"},
        {.id = "upper", .title = "STRASSE"},
    };
    struct Case {
        const char* name;
        const char* query;
        Ids ids;
    };
    const Ids all{"alpha", "beta", "composed", "decomposed", "plain", "upper"};
    const Case cases[] = {
        {"empty", "", all},
        {"only spaces", "   ", all},
        {"spaces and tabs around a word", " \t al \t", {"alpha"}},
        {"upper case finds lower case", "ALP", {"alpha"}},
        {"lower case finds upper case", "strasse", {"upper"}},
        {"inside the title", "eta", {"beta"}},
        {"in one title and another aside", "te", {"alpha", "plain"}},
        {"only in the aside", "first", {"alpha"}},
        {"only in the detail", "gamma", {}},
        {"only in the section", "greek", {}},
        {"a precomposed accent finds both spellings", "caf\u00E9", {"composed", "decomposed"}},
        {"a decomposed accent finds both spellings", "cafe\u0301", {"composed", "decomposed"}},
        {"no letter matches its accented form", "cafe", {"plain"}},
        {"line breaks are not trimmed", "beta\n", {}},
        {"no fuzzy matching", "apha", {}},
    };
    Owner owner;
    auto list = owner.list(entries, false);
    for (const auto& c : cases) {
        list.setQuery(c.query);
        EXPECT_EQ(filteredIds(list), c.ids) << c.name;
    }
}

TEST(ChoiceListFilter, TheNoteQuotesTheQueryAsTyped) {
    Owner owner;
    auto list = owner.list(lettered(3), false);
    list.setQuery("  zz ");
    EXPECT_TRUE(list.filtered().empty());
    EXPECT_EQ(list.emptyNote(), "Nothing named like \u201C  zz \u201D.");
}

TEST(ChoiceListFilter, MoreThanTenEntriesScrollWhateverTheFilterLeaves) {
    Owner owner;
    auto ten = owner.list(lettered(10), false);
    auto eleven = owner.list(lettered(11), false);
    EXPECT_FALSE(ten.scrolls());
    EXPECT_TRUE(eleven.scrolls());
    eleven.setQuery("entry k");
    EXPECT_EQ(filteredIds(eleven), Ids{"k"});
    EXPECT_TRUE(eleven.scrolls());
}

TEST(ChoiceListState, ShownItHighlightsTheChosenEntryElseTheFirst) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::optional<std::string> highlighted;
    };
    const Case cases[] = {
        {"the chosen one", lettered(4, 2), "c"},
        {"the first chosen of two", [] {
             auto e = lettered(4, 1);
             e[3].isChosen = true;
             return e;
         }(),
         "b"},
        {"none chosen", lettered(4), "a"},
        {"no entries", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Owner owner;
        auto list = owner.list(c.entries, true);
        list.show();
        EXPECT_EQ(list.highlighted(), c.highlighted) << c.name;
        EXPECT_FALSE(list.keyed()) << c.name;
        EXPECT_TRUE(owner.chosen.empty()) << c.name;
    }
}

TEST(ChoiceListState, PreviewsEachMoveAndRestoresOnceWhenLeftWithoutACommit) {
    Owner owner;
    auto list = owner.list(lettered(4, 0), true);
    list.show();
    EXPECT_TRUE(list.handle(ChoiceKey::down));
    EXPECT_TRUE(list.handle(ChoiceKey::down));
    EXPECT_EQ(owner.chosen, (Ids{"b", "c"}));
    EXPECT_EQ(list.highlighted(), "c");
    EXPECT_EQ(list.keyed(), "c");
    EXPECT_TRUE(list.handle(ChoiceKey::escape));
    EXPECT_EQ(owner.closes, 1);
    // Restoring follows from the list going away, once however often that is reported.
    EXPECT_EQ(owner.restores, 0);
    list.goAway();
    list.goAway();
    EXPECT_EQ(owner.restores, 1);
    EXPECT_EQ(owner.chosen, (Ids{"b", "c"}));
}

TEST(ChoiceListState, ReturnCommitsTheHighlightedEntryAndNothingIsRestored) {
    Owner owner;
    auto list = owner.list(lettered(4, 0), true);
    list.show();
    list.handle(ChoiceKey::down);
    EXPECT_TRUE(list.handle(ChoiceKey::enter));
    EXPECT_TRUE(list.committed());
    EXPECT_EQ(owner.chosen, (Ids{"b", "b"}));
    EXPECT_EQ(owner.closes, 1);
    list.goAway();
    EXPECT_EQ(owner.restores, 0);
}

TEST(ChoiceListState, AClickCommitsLikeReturn) {
    Owner owner;
    auto list = owner.list(lettered(4, 0), true);
    list.show();
    list.click("d");
    EXPECT_EQ(owner.chosen, Ids{"d"});
    EXPECT_EQ(owner.closes, 1);
    list.goAway();
    EXPECT_EQ(owner.restores, 0);
}

TEST(ChoiceListState, EscapeAtOnceChoosesNothingAndRestoresOnce) {
    Owner owner;
    auto list = owner.list(lettered(4, 1), true);
    list.show();
    EXPECT_TRUE(list.handle(ChoiceKey::escape));
    list.goAway();
    EXPECT_TRUE(owner.chosen.empty());
    EXPECT_EQ(owner.restores, 1);
    EXPECT_EQ(owner.closes, 1);
}

TEST(ChoiceListState, WithoutPreviewsMovingChoosesNothingAndLeavingRestoresNothing) {
    Owner owner;
    auto list = owner.list(lettered(4, 0), false);
    list.show();
    list.handle(ChoiceKey::down);
    list.handle(ChoiceKey::down);
    list.handle(ChoiceKey::escape);
    list.goAway();
    EXPECT_TRUE(owner.chosen.empty());
    EXPECT_EQ(owner.restores, 0);
    EXPECT_EQ(list.highlighted(), "c");
}

TEST(ChoiceListState, ArrowsHoldAtBothEndsAndStillPreview) {
    Owner owner;
    auto list = owner.list(lettered(3, 2), true);
    list.show();
    EXPECT_TRUE(list.handle(ChoiceKey::down));
    EXPECT_EQ(list.highlighted(), "c");
    EXPECT_TRUE(list.handle(ChoiceKey::up));
    EXPECT_TRUE(list.handle(ChoiceKey::up));
    EXPECT_TRUE(list.handle(ChoiceKey::up));
    EXPECT_EQ(list.highlighted(), "a");
    EXPECT_EQ(owner.chosen, (Ids{"c", "b", "a", "a"}));
}

TEST(ChoiceListState, ActionEntriesAreNotPreviewedButReturnChoosesThem) {
    auto entries = lettered(3, 0);
    entries[1].isAction = true;
    Owner owner;
    auto list = owner.list(entries, true);
    list.show();
    list.handle(ChoiceKey::down);
    EXPECT_TRUE(owner.chosen.empty());
    EXPECT_EQ(list.highlighted(), "b");
    list.handle(ChoiceKey::down);
    list.handle(ChoiceKey::up);
    EXPECT_EQ(owner.chosen, Ids{"c"});
    list.handle(ChoiceKey::enter);
    EXPECT_EQ(owner.chosen, (Ids{"c", "b"}));
}

TEST(ChoiceListState, TheHighlightFollowsTheFilterAndTheKeysNeedAMatch) {
    Owner owner;
    auto list = owner.list(lettered(5, 1), true);
    list.show();
    list.handle(ChoiceKey::down);
    EXPECT_EQ(list.keyed(), "c");
    // Still among the matches: it stays.
    list.setQuery("entry");
    EXPECT_EQ(list.highlighted(), "c");
    // Filtered out: the first match; the keyboard position stays where it was.
    list.setQuery("entry d");
    EXPECT_EQ(list.highlighted(), "d");
    EXPECT_EQ(list.keyed(), "c");
    // Nothing matches: nothing highlighted, arrows and Return unhandled, Escape closes.
    list.setQuery("zz");
    EXPECT_FALSE(list.highlighted());
    EXPECT_FALSE(list.handle(ChoiceKey::down));
    EXPECT_FALSE(list.handle(ChoiceKey::up));
    EXPECT_FALSE(list.handle(ChoiceKey::enter));
    EXPECT_EQ(owner.chosen, Ids{"c"});
    EXPECT_TRUE(list.handle(ChoiceKey::escape));
    EXPECT_EQ(owner.closes, 1);
    // Matches again: the arrows start from the first of them, whichever arrow it is.
    list.setQuery("");
    EXPECT_EQ(list.highlighted(), "a");
    list.setQuery("entry e");
    list.setQuery("entry");
    EXPECT_EQ(list.highlighted(), "e");
    EXPECT_TRUE(list.handle(ChoiceKey::up));
    EXPECT_EQ(list.highlighted(), "d");
}

TEST(ChoiceListState, ReturnWithNothingHighlightedChoosesTheFirstMatch) {
    Owner owner;
    auto list = owner.list(lettered(4), false);
    // Never shown: nothing highlighted yet.
    EXPECT_FALSE(list.highlighted());
    EXPECT_TRUE(list.handle(ChoiceKey::enter));
    EXPECT_EQ(owner.chosen, Ids{"a"});
    EXPECT_EQ(owner.closes, 1);
}

TEST(ChoiceListState, ArrowsWithNothingHighlightedGoToTheFirstEntry) {
    for (ChoiceKey key : {ChoiceKey::up, ChoiceKey::down}) {
        Owner owner;
        auto list = owner.list(lettered(4), true);
        EXPECT_TRUE(list.handle(key));
        EXPECT_EQ(list.highlighted(), "a");
        EXPECT_EQ(owner.chosen, Ids{"a"});
    }
}

TEST(ChoiceListState, ArrowsMoveOnFromTheHoveredRow) {
    Owner owner;
    auto list = owner.list(lettered(5, 0), false);
    list.show();
    list.hover("d");
    EXPECT_EQ(list.highlighted(), "d");
    EXPECT_FALSE(list.keyed());
    list.handle(ChoiceKey::up);
    EXPECT_EQ(list.highlighted(), "c");
    EXPECT_EQ(list.keyed(), "c");
    // Hovering an id the list does not have changes nothing.
    list.hover("zz");
    EXPECT_EQ(list.highlighted(), "c");
}

TEST(ChoiceListState, NewEntriesKeepTheSearchAndThePlace) {
    Owner owner;
    auto list = owner.list(lettered(5, 0), true);
    list.show();
    list.setQuery("entry");
    list.handle(ChoiceKey::down);
    list.handle(ChoiceKey::down);
    // The owner's value followed the preview: its entries now check "c".
    Owner same;
    list.setItems(same.list(lettered(5, 2), true).items());
    EXPECT_EQ(list.highlighted(), "c");
    EXPECT_EQ(list.keyed(), "c");
    EXPECT_EQ(list.query(), "entry");
    EXPECT_TRUE(list.items()[2].isChosen);
    EXPECT_EQ(filteredIds(list), (Ids{"a", "b", "c", "d", "e"}));
    list.handle(ChoiceKey::escape);
    list.goAway();
    EXPECT_EQ(owner.restores, 1);
}
