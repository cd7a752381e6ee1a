#include "runtimes/src/Config.hpp"

namespace quillfen::runtimes {

// Made at first use (config() in ConfigDefaults.cpp): its trust anchors are large, and the
// commands that only read pins and the store need none of it. Apart from the defaults,
// so that what reads only the extra tools links none of the code behind them.
std::optional<Config>& detail::config_slot() {
    static std::optional<Config> value;
    return value;
}

void set_config(Config replacement) { detail::config_slot() = std::move(replacement); }

const std::vector<ExtraTool>& extra_tools() {
    static const std::vector<ExtraTool> none;
    const auto& value = detail::config_slot();
    return value ? value->extra_tools : none;
}

} // namespace quillfen::runtimes
