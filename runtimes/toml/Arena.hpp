#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quillfen::runtimes::edit {

// Objects made in place in blocks that never move, each twice the one before up to a
// limit, so that a pointer to one holds while more are made. A deque's blocks hold only a
// few large objects, which cost an allocation every few lines of a large file. The last
// objects made can be dropped again; their blocks stay for the next ones. The part of a
// block no object uses is raw memory and never touched.
template <typename T> class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&& other) noexcept
        : blocks_(std::exchange(other.blocks_, {})), current_(std::exchange(other.current_, 0)),
          count_(std::exchange(other.count_, 0)) {}
    Arena& operator=(Arena&& other) noexcept {
        if (this != &other) {
            release();
            blocks_ = std::exchange(other.blocks_, {});
            current_ = std::exchange(other.current_, 0);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }
    ~Arena() { release(); }

    template <typename... Args> T& emplace_back(Args&&... args) {
        if (blocks_.empty() || blocks_[current_].used == blocks_[current_].size) {
            if (blocks_.empty() || current_ + 1 == blocks_.size()) {
                const size_t size = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLastBlock);
                blocks_.push_back(Block{static_cast<T*>(::operator new(size * sizeof(T))), size, 0});
                current_ = blocks_.size() - 1;
            } else {
                ++current_;
            }
        }
        Block& block = blocks_[current_];
        T* made = std::construct_at(block.items + block.used, std::forward<Args>(args)...);
        ++block.used;
        ++count_;
        return *made;
    }

    size_t size() const { return count_; }

    // Drops the objects made after the first `count`.
    void shrink(size_t count) {
        while (count_ > count) {
            Block& block = blocks_[current_];
            if (block.used == 0) {
                --current_;
                continue;
            }
            std::destroy_at(block.items + --block.used);
            --count_;
        }
    }

private:
    static constexpr size_t kFirstBlock = 64;
    static constexpr size_t kLastBlock = 4096;
    struct Block {
        T* items;
        size_t size;
        size_t used;
    };

    void release() {
        shrink(0);
        for (const Block& block : blocks_) {
            ::operator delete(block.items);
        }
        blocks_.clear();
        current_ = 0;
    }

    std::vector<Block> blocks_;
    size_t current_ = 0;
    size_t count_ = 0;
};

} // namespace quillfen::runtimes::edit
