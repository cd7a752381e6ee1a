#pragma once
#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::runtimes::edit {

// The text a format-keeping tree points into: the parsed input, copied once, and the few
// pieces that decoding and edits make. Trees hold it behind a pointer, so that moving a
// tree leaves every view into it valid.
class TextStore {
public:
    explicit TextStore(std::string source) : source_(std::move(source)) {}
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    std::string_view source() const { return source_; }
    // A deque does not move what it holds, short strings included.
    std::string_view keep(std::string text) { return kept_.emplace_back(std::move(text)); }

private:
    std::string source_;
    std::deque<std::string> kept_;
};

// Appends views, joining those that follow each other in memory into one: the untouched
// stretches of a file are written back as the few runs of its text they are. The runs go
// into a string, or stay views (into the tree's text, and into constant text for single
// characters) to be written as they are.
class RunWriter {
public:
    explicit RunWriter(std::string& out) : out_(&out) {}
    explicit RunWriter(std::vector<std::string_view>& runs) : runs_(&runs) {}
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;
    ~RunWriter() { flush(); }

    RunWriter& operator+=(std::string_view text) {
        if (!run_.empty() && run_.data() + run_.size() == text.data()) {
            run_ = std::string_view(run_.data(), run_.size() + text.size());
        } else if (!text.empty()) {
            flush();
            run_ = text;
        }
        return *this;
    }
    RunWriter& operator+=(char c) {
        if (runs_ != nullptr) {
            return *this += oneCharacter(c);
        }
        flush();
        *out_ += c;
        return *this;
    }
    void flush() {
        if (!run_.empty()) {
            if (runs_ != nullptr) {
                runs_->push_back(run_);
            } else {
                out_->append(run_);
            }
        }
        run_ = {};
    }

private:
    static std::string_view oneCharacter(char c) {
        static constexpr auto kAll = [] {
            std::array<char, 256> all{};
            for (size_t i = 0; i < all.size(); ++i) {
                all[i] = static_cast<char>(i);
            }
            return all;
        }();
        return {&kAll[static_cast<unsigned char>(c)], 1};
    }

    std::string* out_ = nullptr;
    std::vector<std::string_view>* runs_ = nullptr;
    std::string_view run_;
};

} // namespace quillfen::runtimes::edit
