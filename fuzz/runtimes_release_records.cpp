// The release-record readers and the checksum-list reader on arbitrary bytes: each
// returns a value or throws the installer's error, and a release list or product index
// it returns survives a write and a re-read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Release.hpp"

using namespace quillfen::runtimes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto list = Release::deserializeList(text);
        if (Release::deserializeList(Release::listToJson(list)) != list) {
            std::abort();
        }
    } catch (const Error&) {
    }
    try {
        auto manifest = index::Manifest::deserialize(text);
        std::string again;
        index::Manifest::serialize(manifest, again);
        if (index::Manifest::deserialize(again) != manifest) {
            std::abort();
        }
    } catch (const Error&) {
    }
    try {
        GhRelease::deserializePage(text);
    } catch (const Error&) {
    }
    try {
        checksums::findInList(text, "f.tar.gz");
    } catch (const Error&) {
    }
    return 0;
}
