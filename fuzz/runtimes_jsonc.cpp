// The JSON-with-comments tree on arbitrary bytes: whatever parses prints back byte for
// byte, and appending or removing a member gives text that parses again with the change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtimes/src/edit/Jsonc.hpp"

using namespace quillfen::runtimes;

namespace {

jsonc::Document reparse(const std::string& text) {
    try {
        return jsonc::parse(text);
    } catch (const jsonc::SyntaxError&) {
        std::abort(); // an edit wrote text the parser refuses
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    jsonc::Document doc;
    try {
        doc = jsonc::parse(text);
    } catch (const jsonc::SyntaxError&) {
        return 0;
    }
    if (jsonc::print(doc) != text) {
        std::abort();
    }
    if (!doc.root || doc.root->kind != jsonc::Value::Kind::Object) {
        return 0;
    }
    try {
        (void)jsonc::toJson(*doc.root);
    } catch (const jsonc::SyntaxError&) {
    }
    auto& object = *doc.root->object;
    size_t before = object.members.size();
    if (before > 0) {
        jsonc::removeMember(object, before / 2);
        auto again = reparse(jsonc::print(doc));
        if (again.root->object->members.size() != before - 1) {
            std::abort();
        }
    }
    jsonc::appendMember(object, "fuzz", jsonc::parseValue("[1]"));
    auto again = reparse(jsonc::print(doc));
    auto index = jsonc::findMember(*again.root->object, "fuzz");
    if (!index || jsonc::print(again.root->object->members[*index].value) != "[1]") {
        std::abort();
    }
    return 0;
}
