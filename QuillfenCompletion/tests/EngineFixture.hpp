#pragma once
// Shared set-up for the engine tests: the fixture spec folder, an engine on it and a
// walker helper.
#include <memory>
#include <set>
#include <string>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenCompletion/Walker.hpp"

namespace quillfen::completion::testsupport {

inline std::filesystem::path engineSpecs() { return std::filesystem::path(QUILLFEN_FIXTURES) / "engine-specs"; }

inline std::shared_ptr<SpecStore> fixtureStore() { return std::make_shared<SpecStore>(engineSpecs()); }

// An engine on the fixture specs whose generators find no user files.
inline CompletionEngine fixtureEngine() {
    platform::UserPaths nowhere(platform::Environment{{"HOME", "/nonexistent"}});
    return CompletionEngine(fixtureStore(), nullptr, 200, nowhere);
}

inline Walker walk(const SpecStore& store, const std::set<std::string>& skipping, const std::string& command) {
    return Walker(store, skipping, command, store.spec(command));
}

} // namespace quillfen::completion::testsupport
