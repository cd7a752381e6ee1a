#pragma once
#include <deque>
#include <string>
#include <string_view>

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

// Appends views, joining those that follow each other in memory into one copy: the
// untouched stretches of a file are written back as the few runs of its text they are.
class RunWriter {
public:
    explicit RunWriter(std::string& out) : out_(out) {}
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
        flush();
        out_ += c;
        return *this;
    }
    void flush() {
        out_ += run_;
        run_ = {};
    }

private:
    std::string& out_;
    std::string_view run_;
};

} // namespace quillfen::runtimes::edit
