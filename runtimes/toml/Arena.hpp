#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace quillfen::runtimes::edit {

// Memory in 2 MiB pieces aligned to their size and marked for huge pages: a large file's
// model touches thousands of fresh pages, and on a virtual machine each page's first
// touch costs tens of microseconds. Where the kernel gives no huge pages they are plain
// pages, as any other memory.
constexpr size_t kHugePiece = size_t{2} << 20;

inline void* mapHugePiece() {
    void* mapped = ::mmap(nullptr, 2 * kHugePiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    // Twice the size is mapped so that an aligned piece lies in it; the rest goes back.
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePiece - 1) & ~(kHugePiece - 1);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    if (const uintptr_t end = start + 2 * kHugePiece; aligned + kHugePiece < end) {
        ::munmap(reinterpret_cast<void*>(aligned + kHugePiece), end - aligned - kHugePiece);
    }
    ::madvise(reinterpret_cast<void*>(aligned), kHugePiece, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Objects made in place in blocks that never move, each twice the one before, so that a
// pointer to one holds while more are made. A deque's blocks hold only a few large
// objects, which cost an allocation every few lines of a large file. Past a few hundred
// KiB the blocks are huge pieces. The last objects made can be dropped again; their
// blocks stay for the next ones. The part of a block no object uses is never touched.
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
                blocks_.push_back(newBlock(blocks_.empty() ? 0 : blocks_.back().size));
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
    static constexpr size_t kHugeFrom = size_t{256} << 10; // bytes in the block before
    static_assert(sizeof(T) <= kHugePiece / 64);

    struct Block {
        T* items;
        size_t size;
        size_t used;
        bool huge;
    };

    static Block newBlock(size_t before) {
        if (before * sizeof(T) >= kHugeFrom) {
            if (void* piece = mapHugePiece()) {
                return Block{static_cast<T*>(piece), kHugePiece / sizeof(T), 0, true};
            }
        }
        const size_t size = before == 0 ? kFirstBlock : 2 * before;
        return Block{static_cast<T*>(::operator new(size * sizeof(T))), size, 0, false};
    }

    void release() {
        shrink(0);
        for (const Block& block : blocks_) {
            if (block.huge) {
                ::munmap(block.items, kHugePiece);
            } else {
                ::operator delete(block.items);
            }
        }
        blocks_.clear();
        current_ = 0;
    }

    std::vector<Block> blocks_;
    size_t current_ = 0;
    size_t count_ = 0;
};

} // namespace quillfen::runtimes::edit
