#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The families the popup's font menu lists.
namespace quillfen::popuppane::fonts {

struct Families {
    std::vector<std::string> monospaced;
    std::vector<std::string> other;
    bool operator==(const Families&) const = default;
};

// Whether the family's regular font is fixed-pitch; nullopt when it has none.
using FixedPitch = std::function<std::optional<bool>(const std::string& family)>;

// Names starting with "." are the system's own and never listed; the rest keep their
// order, split by whether their regular font is fixed-pitch.
Families split(const std::vector<std::string>& names, const FixedPitch& fixedPitch);

// The installed families, asked of the font manager once per process: fonts installed
// later show after a restart. Safe from any thread.
const Families& installed();

} // namespace quillfen::popuppane::fonts
