/*
 * Makes the platform's change signal available under the quillfen::ui namespace.
 */
#pragma once
#include "platform/ChangeSignal.hpp"

namespace quillfen::ui {

template <class... Args>
using ChangeSignal = platform::ChangeSignal<Args...>;

} // namespace quillfen::ui
