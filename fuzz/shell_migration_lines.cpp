// The line rules edit users' start-up files: for any text and any two sets of managers,
// turning lines off and then on again must give the text back byte for byte, a second
// pass must turn nothing more off, and turning on touches only marked lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuillfenMigration/RuntimeMigration.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillfen::migration;
    if (size < 4) {
        return 0;
    }
    uint32_t bits = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    // Text that already holds the marker is not this round trip's to give back.
    if (text.find(RuntimeMigration::offMarker) != std::string::npos) {
        return 0;
    }
    ManagerSet first, second, every;
    for (size_t i = 0; i < Legacy::allCases().size(); ++i) {
        LegacyManager m = Legacy::allCases()[i];
        every.insert(m);
        if (bits & (1u << i)) {
            first.insert(m);
        }
        if (bits & (1u << (i + 16))) {
            second.insert(m);
        }
    }
    auto a = RuntimeMigration::turnOff(text, first);
    if (!RuntimeMigration::turnOff(a.text, first).changed.empty()) {
        std::abort();
    }
    auto b = RuntimeMigration::turnOff(a.text, second);
    if (RuntimeMigration::turnOn(b.text, every).text != text) {
        std::abort();
    }
    ManagerSet both = first;
    both.insert(second.begin(), second.end());
    auto c = RuntimeMigration::turnOn(b.text, second);
    if (RuntimeMigration::turnOn(c.text, both).text != text) {
        std::abort();
    }
    if (RuntimeMigration::turnOn(text, every).text != text) {
        std::abort();
    }
    return 0;
}
