#pragma once
#include "QuillfenCaret/Accessibility.hpp"

#include <chrono>
#include <memory>

namespace quillfen::caret {

// Other applications' trees over AT-SPI, on the accessibility bus that the session bus
// names. Trusted while that bus answers and says accessibility is enabled (toolkits
// build their trees only then) and the library has started, as last read by a thread
// of its own about once a second, which also starts the library: asking never waits.
// Every call to the bus or to an application is bounded by timeout, so an application
// that hangs costs one timeout, not the caret. A second: a terminal on a busy desktop
// answers in hundreds of milliseconds, and the library keeps for good each call it
// gives up on.
// Thread-safe: one lock around the library, which is not.
std::unique_ptr<Accessibility> makeAtSpiAccessibility(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace quillfen::caret
