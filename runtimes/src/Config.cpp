#include "runtimes/src/Config.hpp"

namespace quillfen::runtimes {

namespace {
Config& slot() {
    static Config value;
    return value;
}
} // namespace

const Config& config() { return slot(); }

void set_config(Config replacement) { slot() = std::move(replacement); }

} // namespace quillfen::runtimes
