/*
 * Links the scopes of a thread into a stack through outer_, so they must end in the reverse order
 * of their creation.
 */
#include "QuillfenCompletion/MemoryOnly.hpp"

namespace quillfen::completion {

namespace {
thread_local MemoryOnly* current = nullptr;
} // namespace

MemoryOnly::MemoryOnly() : outer_(current) { current = this; }

MemoryOnly::~MemoryOnly() { current = outer_; }

bool MemoryOnly::refuse() {
    if (!current) {
        return false;
    }
    current->refused_ = true;
    return true;
}

bool MemoryOnly::active() { return current != nullptr; }

} // namespace quillfen::completion
