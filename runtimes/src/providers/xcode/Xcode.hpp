#pragma once
#include "runtimes/src/Provider.hpp"

// Xcode only lists releases here: its install is a flow of its own (the xcode folder),
// which expands Apple's .xip into the apps folder and records a link in the store.
namespace quillfen::runtimes::providers::xcode {

const Provider& provider();

} // namespace quillfen::runtimes::providers::xcode
