/*
 * Checks which waiting events an EventBacklog drops as newer ones arrive, and the order in which
 * the rest come out. The tests push events that event() makes from short words and compare what
 * pop() returns, turned back into words by nameOf(), so that a failure prints a readable sequence.
 * The table pushes everything before the first pop; the tests after it mix pops with pushes and
 * watch the size during a long burst.
 */
#include "QuillfenAutocomplete/EventBacklog.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillfen::autocomplete;
using quillfen::hub::HubEvent;
using quillfen::protocol::EditState;
using quillfen::protocol::GridReport;
using quillfen::protocol::ShellMessage;

namespace {

// Events named by a short word: "E1@7" an edit with seq 1 from shell 7, "G1@7" its grid
// report, "K1@7" a key, "A@7" and "D@7" attached and detached.
HubEvent event(const std::string& word) {
    const auto at = word.find('@');
    const std::int32_t pid = std::stoi(word.substr(at + 1));
    // With no digits the '@' stands at index 1 and seq is 0, since stoull throws on empty text.
    // For "E12@7" it is at index 3, so two characters are taken and seq is 12.
    const std::uint64_t seq = at > 1 ? std::stoull(word.substr(1, at - 1)) : 0;
    EditState edit;
    edit.seq = seq;
    edit.left = "git";
    GridReport grid;
    grid.seq = seq;
    switch (word[0]) {
    case 'E': return HubEvent::message(pid, ShellMessage(edit), 0);
    case 'G': return HubEvent::message(pid, ShellMessage(grid), 0);
    case 'K': return HubEvent::message(pid, ShellMessage(ShellMessage::KeyPress{quillfen::protocol::Key::tab, seq}), 0);
    case 'A': return HubEvent::attached(pid);
    default: return HubEvent::detached(pid);
    }
}

std::string nameOf(const HubEvent& e) {
    const std::string pid = "@" + std::to_string(e.pid());
    if (const auto* m = e.get<HubEvent::Message>()) {
        if (const auto* edit = m->message.get<EditState>()) {
            return "E" + std::to_string(edit->seq) + pid;
        }
        if (const auto* grid = m->message.get<GridReport>()) {
            return "G" + std::to_string(grid->seq) + pid;
        }
        if (const auto* key = m->message.get<ShellMessage::KeyPress>()) {
            return "K" + std::to_string(key->seq) + pid;
        }
    }
    return (e.kind() == HubEvent::Case::attached ? "A" : "D") + pid;
}

struct Case {
    const char* name;
    std::vector<std::string> pushed;
    std::vector<std::string> handed;
};

TEST(EventBacklog, KeepsOnlyTheNewestEditsAndGridReportsOfAShell) {
    // A key, attached or detached of the same shell is a line nothing is replaced across: in E1 K1
    // E2 E3 E4, E1 stays and only E4 is left after K1. Another shell's key is no such line, so
    // E2@7 still replaces E1@7 across K4@8, and waits at the end rather than in the old place.
    const std::vector<Case> cases = {
        {"a burst keeps the two newest edits with their grid reports",
         {"E1@7", "G1@7", "E2@7", "G2@7", "E3@7", "G3@7"},
         {"E2@7", "G2@7", "E3@7", "G3@7"}},
        {"an edit without its grid report yet is replaced", {"E1@7", "G1@7", "E2@7", "E3@7", "G3@7"}, {"E1@7", "G1@7", "E3@7", "G3@7"}},
        {"a newer grid report replaces the waiting one", {"E1@7", "G1@7", "G1@7", "G2@7"}, {"E1@7", "G2@7"}},
        {"a grid report for an edit handed over stays", {"G1@7", "E2@7", "E3@7"}, {"G1@7", "E3@7"}},
        {"a key keeps what came before it", {"E1@7", "K1@7", "E2@7", "E3@7", "E4@7"}, {"E1@7", "K1@7", "E4@7"}},
        {"shells do not replace each other's edits", {"E1@7", "E1@8", "E2@7", "E2@8"}, {"E2@7", "E2@8"}},
        {"attached and detached stay, in order", {"A@7", "E1@7", "E2@7", "D@7", "A@7", "E1@7"}, {"A@7", "E2@7", "D@7", "A@7", "E1@7"}},
        {"another shell between keeps the order of the rest", {"E1@7", "K4@8", "E2@7"}, {"K4@8", "E2@7"}},
    };
    for (const auto& c : cases) {
        EventBacklog backlog;
        for (const auto& word : c.pushed) {
            backlog.push(event(word));
        }
        // Asked before the first pop: replaced events must be gone once pushing ends, not skipped
        // while popping.
        EXPECT_EQ(backlog.size(), c.handed.size()) << c.name;
        std::vector<std::string> handed;
        while (auto e = backlog.pop()) {
            handed.push_back(nameOf(*e));
        }
        EXPECT_EQ(handed, c.handed) << c.name;
        EXPECT_TRUE(backlog.empty()) << c.name;
    }
}

TEST(EventBacklog, AnEventHandedOverIsNoLongerReplaced) {
    EventBacklog backlog;
    backlog.push(event("E1@7"));
    backlog.push(event("G1@7"));
    ASSERT_EQ(nameOf(*backlog.pop()), "E1@7");
    backlog.push(event("E2@7")); // the grid report of the edit handed over anchors the line
    backlog.push(event("E3@7"));
    EXPECT_EQ(nameOf(*backlog.pop()), "G1@7");
    EXPECT_EQ(nameOf(*backlog.pop()), "E3@7");
    // The backlog is empty here and E3 went out without its grid report, so nothing waiting pairs
    // with E4 and E5 replaces it.
    backlog.push(event("E4@7"));
    backlog.push(event("E5@7"));
    EXPECT_EQ(nameOf(*backlog.pop()), "E5@7");
    EXPECT_FALSE(backlog.pop());
}

TEST(EventBacklog, ABurstStaysBounded) {
    EventBacklog backlog;
    for (std::uint64_t seq = 1; seq <= 100'000; ++seq) {
        backlog.push(event("E" + std::to_string(seq) + "@7"));
        backlog.push(event("G" + std::to_string(seq) + "@7"));
        // Checked after each pair: without replacing, the second pair already makes four events
        // and the third six.
        ASSERT_LE(backlog.size(), 4u);
    }
    EXPECT_EQ(nameOf(*backlog.pop()), "E99999@7");
}

} // namespace
