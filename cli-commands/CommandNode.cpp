/*
 * Looks up commands in a tree of CommandNode values by the words typed. The lookups compare whole
 * names and go down level by level from the node they are called on. The pointers they return
 * point into that tree, so they are valid only while it lives and its subcommand lists stay
 * unchanged. helperRoute uses the same lookup to rewrite a pass-through command.
 */
#include "cli-commands/CommandNode.hpp"

namespace quillfen::cli {

std::string_view rawValue(Template t) {
    return t == Template::filepaths ? "filepaths" : "folders";
}


const CommandNode* CommandNode::subcommand(std::string_view word) const {
    for (const auto& sub : subcommands) {
        if (sub.name == word) {
            return &sub;
        }
    }
    return nullptr;
}

std::vector<const CommandNode*> CommandNode::visibleSubcommands() const {
    std::vector<const CommandNode*> out;
    for (const auto& sub : subcommands) {
        if (!sub.hidden) {
            out.push_back(&sub);
        }
    }
    return out;
}

std::vector<std::string> CommandNode::resolve(const std::vector<std::string>& words) const {
    std::vector<std::string> out;
    const CommandNode* current = this;
    for (const auto& word : words) {
        if (current->subcommands.empty()) {
            break;
        }
        const CommandNode* next = current->subcommand(word);
        if (!next) {
            break;
        }
        out.push_back(word);
        current = next;
    }
    return out;
}

const CommandNode* CommandNode::node(const std::vector<std::string>& words) const {
    const CommandNode* current = this;
    for (const auto& word : words) {
        current = current->subcommand(word);
        if (!current) {
            return nullptr;
        }
    }
    return current;
}

std::optional<HelperRoute> CommandNode::helperRoute(const std::vector<std::string>& words) const {
    if (words.empty()) {
        return std::nullopt;
    }
    const CommandNode* first = subcommand(words[0]);
    if (!first || !first->external) {
        return std::nullopt;
    }
    if (words.size() > 1 && first->subcommand(words[1])) {
        return std::nullopt;
    }
    const auto& external = *first->external;
    std::vector<std::string> nameWords{name, words[0]};
    // Each word in `external` replaces one word from the end of the name. For `runtime install
    // node` with an empty list, keep is 2: name "quillfen runtime", arguments install and node.
    // With {"xcode"} keep is 1: name "quillfen", arguments starting with xcode. The size test
    // stops the unsigned subtraction from wrapping.
    size_t keep = external.size() >= nameWords.size() ? 0 : nameWords.size() - external.size();
    HelperRoute route;
    for (size_t i = 0; i < keep; ++i) {
        if (i > 0) {
            route.name += ' ';
        }
        route.name += nameWords[i];
    }
    route.arguments = external;
    route.arguments.insert(route.arguments.end(), words.begin() + 1, words.end());
    return route;
}

} // namespace quillfen::cli
