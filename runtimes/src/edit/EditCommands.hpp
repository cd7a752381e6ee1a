#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/edit/Jsonc.hpp"
#include "runtimes/toml/Toml.hpp"

namespace quillfen::runtimes {

namespace edit {

// The root object of a JSON-with-comments document; a document without a value gets an
// empty one. Throws "<path> does not hold a JSON object" for any other root.
jsonc::Object& rootObject(jsonc::Document& document, const std::string& path);
// A JSON value as a new member value; lines after the first start with `indent`.
jsonc::Value jsonToJsonc(const nlohmann::json& value, const std::string& indent = "");

// `jsonc get|set|remove` and `toml get|set|remove`.
void runJsonc(const EditCommand& command, ProgressReporter& reporter);
void runToml(const EditCommand& command, ProgressReporter& reporter);

} // namespace edit

namespace tomlcfg {

// Throws "TOML has no null" for a null anywhere in the value.
toml::Value jsonToToml(const nlohmann::json& value);
// A table, array of tables or value of the model as JSON.
nlohmann::json tomlItemToJson(const toml::Node& item);
// A value as JSON (NaN and infinities are null, dates and times their text).
nlohmann::json tomlValueToJson(const toml::Value& value);

} // namespace tomlcfg

} // namespace quillfen::runtimes
