#pragma once
#include "quillfen_input/CaretChannel.hpp"
#include "quillfen_input/InputMethodIdentity.hpp"

namespace quillfen::input::engine {

// Runs the IBus engine until the daemon goes away: every key goes to the client
// unchanged; the caret of the focused input context answers the app's requests. With
// fromDaemon the daemon started us from the component file and we take the component's
// name; otherwise we register the component with the running daemon ourselves.
int run(const InputMethodIdentity& identity, bool fromDaemon);

// Makes the engine enabled, or selected when it is enabled: 0 when it ends up selected.
int select(const InputMethodIdentity& identity);

} // namespace quillfen::input::engine
