#include "runtimes/src/Config.hpp"

namespace quillfen::runtimes {

// Made at first use (config() in ConfigDefaults.cpp): its trust anchors are large, and the
// commands that only read pins and the store need none of it. Apart from the defaults,
// so that what reads only the extra tools links none of the code behind them.
std::optional<Config>& detail::configSlot() {
    static std::optional<Config> value;
    return value;
}

void setConfig(Config replacement) { detail::configSlot() = std::move(replacement); }

const std::vector<ExtraTool>& extraTools() {
    static const std::vector<ExtraTool> none;
    const auto& value = detail::configSlot();
    return value ? value->extraTools : none;
}

} // namespace quillfen::runtimes
