#pragma once
#include <utility>

#include "platform/ChangeSignal.hpp"

namespace quillfen::runtimesclient {

// One observed field of a model: a whole new value is announced only when it differs
// from the stored one; an in-place update of one entry is always announced, changed or
// not, since nobody compares the whole field for it.
template <class T>
class Observed {
public:
    Observed() = default;
    explicit Observed(T value) : value_(std::move(value)) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T value) {
        if (value == value_) {
            return;
        }
        value_ = std::move(value);
        changed.notify();
    }
    template <class Change>
    void update(Change&& change) {
        change(value_);
        changed.notify();
    }

    platform::ChangeSignal<> changed;

private:
    T value_{};
};

} // namespace quillfen::runtimesclient
