#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Provider.hpp"

// Node.js from its distribution site: index.json lists the releases, SHASUMS256.txt and
// its detached signature by a release key prove an archive.
namespace quillfen::runtimes::providers::node {

const Provider& provider();

// The releases of index.json's text for a target, in the listing's order.
std::vector<Release> releasesFromIndex(std::string_view text, uint32_t target);

} // namespace quillfen::runtimes::providers::node
