// A Docker Engine API response as the socket might deliver it: the head, a possibly
// chunked body, then the container or image JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QuillfenCompletion/DockerObjects.hpp"

using quillfen::completion::DockerObjects;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto body = DockerObjects::parseResponse(input)) {
        auto kind = size % 2 ? DockerObjects::Kind::images : DockerObjects::Kind::allContainers;
        auto records = DockerObjects::parseBody(kind, *body);
        for (const auto& record : records) {
            if (record.names.size() != 1 || !DockerObjects::isPlainName(record.names.front())) {
                __builtin_trap();
            }
        }
    }
    DockerObjects::dechunk(input);
    return 0;
}
