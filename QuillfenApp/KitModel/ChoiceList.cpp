#include "QuillfenApp/KitModel/ChoiceList.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "QuillfenSettings/Values.hpp"
#include "platform/Strings.hpp"

namespace quillfen::kit {

namespace {

// Lower-cased, then composed, so a precomposed letter and its decomposed spelling meet.
std::string matchKey(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const std::string lowered = settings::lowerCased(text);
    if (U_FAILURE(status)) {
        return lowered;
    }
    const icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(lowered), status);
    std::string out;
    composed.toUTF8String(out);
    return U_SUCCESS(status) ? out : lowered;
}

} // namespace

std::string choiceQueryKey(std::string_view query) { return matchKey(platform::trimBlanks(query)); }

ChoiceListState::ChoiceListState(std::vector<ChoiceItem> items, bool previews, Actions actions)
    : previews_(previews), actions_(std::move(actions)) {
    setItems(std::move(items));
}

void ChoiceListState::setItems(std::vector<ChoiceItem> items) {
    items_ = std::move(items);
    titleKeys_.clear();
    asideKeys_.clear();
    titleKeys_.reserve(items_.size());
    asideKeys_.reserve(items_.size());
    for (const auto& item : items_) {
        titleKeys_.push_back(matchKey(item.title));
        asideKeys_.push_back(item.aside ? std::optional(matchKey(*item.aside)) : std::nullopt);
    }
}

std::vector<size_t> ChoiceListState::filtered() const {
    const std::string key = choiceQueryKey(query_);
    std::vector<size_t> passing;
    passing.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        if (key.empty() || titleKeys_[i].find(key) != std::string::npos ||
            (asideKeys_[i] && asideKeys_[i]->find(key) != std::string::npos)) {
            passing.push_back(i);
        }
    }
    return passing;
}

void ChoiceListState::show() {
    highlighted_.reset();
    for (const auto& item : items_) {
        if (item.isChosen) {
            highlighted_ = item.id;
            return;
        }
    }
    if (!items_.empty()) {
        highlighted_ = items_.front().id;
    }
}

void ChoiceListState::setQuery(std::string query) {
    if (query == query_) {
        return;
    }
    query_ = std::move(query);
    const auto passing = filtered();
    for (size_t i : passing) {
        if (highlighted_ && items_[i].id == *highlighted_) {
            return;
        }
    }
    highlighted_.reset();
    if (!passing.empty()) {
        highlighted_ = items_[passing.front()].id;
    }
}

bool ChoiceListState::handle(ChoiceKey key) {
    switch (key) {
    case ChoiceKey::up:
    case ChoiceKey::down:
        return moveHighlight(key);
    case ChoiceKey::enter: {
        const auto passing = filtered();
        if (passing.empty()) {
            return false;
        }
        size_t chosen = passing.front();
        for (size_t i : passing) {
            if (highlighted_ && items_[i].id == *highlighted_) {
                chosen = i;
                break;
            }
        }
        commit(items_[chosen]);
        return true;
    }
    case ChoiceKey::escape:
        if (actions_.close) {
            actions_.close();
        }
        return true;
    }
    return false;
}

bool ChoiceListState::moveHighlight(ChoiceKey key) {
    const auto passing = filtered();
    if (passing.empty()) {
        return false;
    }
    size_t target = passing.front();
    for (size_t p = 0; p < passing.size(); ++p) {
        if (highlighted_ && items_[passing[p]].id == *highlighted_) {
            // Held at both ends: no wrapping.
            const size_t to = key == ChoiceKey::up ? (p == 0 ? 0 : p - 1) : std::min(p + 1, passing.size() - 1);
            target = passing[to];
            break;
        }
    }
    const ChoiceItem& item = items_[target];
    highlighted_ = item.id;
    keyed_ = item.id;
    if (previews_ && !item.isAction && item.choose) {
        item.choose();
    }
    return true;
}

void ChoiceListState::hover(std::string_view id) {
    if (find(id)) {
        highlighted_ = std::string(id);
    }
}

void ChoiceListState::click(std::string_view id) {
    if (const ChoiceItem* item = find(id)) {
        commit(*item);
    }
}

void ChoiceListState::commit(const ChoiceItem& item) {
    committed_ = true;
    if (item.choose) {
        item.choose();
    }
    if (actions_.close) {
        actions_.close();
    }
}

void ChoiceListState::goAway() {
    if (gone_) {
        return;
    }
    gone_ = true;
    if (previews_ && !committed_ && actions_.restore) {
        actions_.restore();
    }
}

std::string ChoiceListState::emptyNote() const { return "Nothing named like \u201C" + query_ + "\u201D."; }

const ChoiceItem* ChoiceListState::find(std::string_view id) const {
    for (const auto& item : items_) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace quillfen::kit
