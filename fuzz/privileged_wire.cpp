// The privileged helper reads request lines from any local process that passed its
// caller check, and the app reads its replies: a line is either refused or decodes to a
// value that encodes and decodes back the same. Requirement texts parse the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "privileged-protocol/CodeSignature.hpp"
#include "privileged-protocol/Wire.hpp"

using namespace quillfen::privileged;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto request = decodeRequest(text)) {
        std::string line = encodeRequest(*request);
        auto back = decodeRequest(std::string_view(line).substr(0, line.size() - 1));
        if (!back || back->method != request->method || back->app != request->app) std::abort();
    }
    if (auto reply = decodeReply(text)) {
        std::string line = encodeReply(*reply);
        auto back = decodeReply(std::string_view(line).substr(0, line.size() - 1));
        if (!back || *back != *reply) std::abort();
    }
    if (auto requirement = CodeRequirement::parse(text)) {
        if (requirement->certificateSha1.size() != 40) std::abort();
    }
    return 0;
}
