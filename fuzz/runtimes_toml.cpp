// The TOML tree on arbitrary bytes: whatever parses prints back byte for byte, and a
// document that passes the table rules stays valid after inserting, replacing or
// removing an entry, with the change visible when it is read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "runtimes/toml/Toml.hpp"

using namespace quillfen::runtimes;

namespace {

struct Parsed {
    toml::Document doc;
    toml::Model model;
};

Parsed reparse(const std::string& text, const std::vector<std::string>* focus = nullptr) {
    try {
        Parsed p{toml::parse(text), nullptr};
        p.model = toml::buildModel(p.doc, focus);
        return p;
    } catch (const toml::SyntaxError&) {
        std::abort(); // an edit wrote text the parser refuses
    }
}

toml::Node* child(toml::Node& table, const std::string& name) {
    return table.children.find(name);
}

// Sets a.b.c (or what of it can be set) to 7, as `toml set` does: the text after, or none.
std::optional<std::string> setSeven(const std::string& text, const std::vector<std::string>& pieces,
                                    const std::vector<std::string>* focus) {
    Parsed p = reparse(text, focus);
    toml::Node* cur = p.model.get();
    size_t i = 0;
    for (; i + 1 < pieces.size(); ++i) {
        toml::Node* next = child(*cur, pieces[i]);
        if (next == nullptr) {
            break;
        }
        if (next->kind != toml::Node::Kind::Table) {
            return std::nullopt;
        }
        cur = next;
    }
    toml::Node* existing = i + 1 == pieces.size() ? child(*cur, pieces.back()) : nullptr;
    if (existing == nullptr) {
        toml::insertEntry(p.doc, *cur, std::vector<std::string>(pieces.begin() + static_cast<long>(i), pieces.end()),
                          toml::parseValue("7"));
    } else if (existing->place) {
        toml::replaceValue(*existing, toml::parseValue("7"));
    } else {
        return std::nullopt;
    }
    return toml::print(p.doc);
}

void insertAndCheck(const std::string& text, const std::vector<std::string>& pieces) {
    auto edited = setSeven(text, pieces, nullptr);
    // A model built for the key alone, as `toml set` builds it, makes the same edit.
    if (setSeven(text, pieces, &pieces) != edited) {
        std::abort();
    }
    if (!edited) {
        return;
    }
    Parsed again = reparse(*edited);
    toml::Node* n = again.model.get();
    for (const auto& piece : pieces) {
        n = n == nullptr ? nullptr : child(*n, piece);
    }
    if (n == nullptr || n->value == nullptr || n->value->kind != toml::Value::Kind::Integer || n->value->integer != 7) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Parsed p;
    try {
        p.doc = toml::parse(text);
    } catch (const toml::SyntaxError&) {
        return 0;
    }
    if (toml::print(p.doc) != text) {
        std::abort();
    }
    try {
        p.model = toml::buildModel(p.doc);
    } catch (const toml::SyntaxError&) {
        return 0;
    }
    // Keys from the document itself reach its own tables; one new key reaches none.
    std::vector<std::string> pieces;
    for (toml::Node* n = p.model.get(); n != nullptr && n->kind == toml::Node::Kind::Table && !n->children.empty();) {
        const auto first = *n->children.begin();
        pieces.emplace_back(first.first);
        n = first.second;
    }
    pieces.push_back("fuzz");
    for (size_t k = 0; k < pieces.size(); ++k) {
        insertAndCheck(text, std::vector<std::string>(pieces.begin() + static_cast<long>(k), pieces.end()));
        insertAndCheck(text, std::vector<std::string>(pieces.begin(), pieces.begin() + static_cast<long>(k) + 1));
    }
    if (!p.model->children.empty()) {
        std::string name(p.model->children.begin()->first);
        toml::removeItem(p.doc, *p.model->children.begin()->second);
        Parsed again = reparse(toml::print(p.doc));
        if (child(*again.model, name) != nullptr) {
            std::abort();
        }
    }
    return 0;
}
