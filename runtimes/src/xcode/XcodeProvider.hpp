#pragma once
#include "runtimes/src/Provider.hpp"

// Xcode only lists releases through its provider: its install is a flow of its own
// (Install.hpp beside it), which expands Apple's .xip into the apps folder and records a link in the store.
namespace quillfen::runtimes::xcode {

const Provider& provider();

} // namespace quillfen::runtimes::xcode
