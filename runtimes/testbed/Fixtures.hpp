#pragma once
#include <string>
#include <string_view>

#include "runtimes/src/Config.hpp"

namespace quillfen::runtimes::testbed {

// The fixture configuration, read from the JSON file named by QUILLFEN_TESTBED_CONFIG:
// {"base": "https://127.0.0.1:<port>", "ca_file": "<test CA>", "pause_ms": n,
//  "head_timeout_ms": n, "whole_timeout_ms": n, "probe_timeout_ms": n, "install_target": n, "go_sumdb_key": "...",
//  "dotnet_root_file": "<DER>", "codesign": "<fake>", "tuf_root_file": "<initial TUF root>",
//  "tools": {"<Apple program's name>": "<fake>", ...}}.
// Endpoints point at the loopback server (each publisher under its own folder), trust is
// the test CA and the test keys only, and the fixture tools are added. Installs ask for
// target 0 unless told.
Config fixtureConfig(std::string_view configText);

// The fixture tools' release listing address for a tool and target.
std::string listingUrl(std::string_view base, std::string_view tool, uint32_t target);

} // namespace quillfen::runtimes::testbed
