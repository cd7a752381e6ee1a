#pragma once
#include <cstddef>
#include <iterator>
#include <vector>

namespace quillfen::runtimes::edit {

// The items of a parser's nested values, gathered in one vector per depth and moved at
// the end into a vector of the exact size: a small array grown by push_back took three
// allocations and wasted half. All depths are made at the first use, so a nested value
// never moves the vector an outer one is filling.
template <typename T> class Gathered {
public:
    explicit Gathered(size_t depths) : depths_(depths) {}

    std::vector<T>& start(size_t depth) {
        if (perDepth_.empty()) {
            perDepth_.resize(depths_);
        }
        auto& items = perDepth_[depth];
        items.clear();
        return items;
    }

    static void finish(std::vector<T>& items, std::vector<T>& into) {
        into.reserve(into.size() + items.size());
        into.insert(into.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
    }

private:
    size_t depths_;
    std::vector<std::vector<T>> perDepth_;
};

} // namespace quillfen::runtimes::edit
