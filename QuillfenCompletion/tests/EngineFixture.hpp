#pragma once
// Shared set-up for the engine tests: the fixture spec folder and a walker helper.
#include <memory>
#include <set>
#include <string>

#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenCompletion/Walker.hpp"

namespace quillfen::completion::testsupport {

inline std::filesystem::path engineSpecs() { return std::filesystem::path(QUILLFEN_FIXTURES) / "engine-specs"; }

inline std::shared_ptr<SpecStore> fixtureStore() { return std::make_shared<SpecStore>(engineSpecs()); }

inline Walker walk(const SpecStore& store, const std::set<std::string>& skipping, const std::string& command) {
    return Walker(store, skipping, command, std::make_shared<const Subcommand>(*store.spec(command)));
}

} // namespace quillfen::completion::testsupport
