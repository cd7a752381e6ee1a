#pragma once
#include <optional>
#include <string_view>

namespace quillfen::kit {

// The kit's named animations.
enum class Motion { feedback, state, fold, recolor, milestone };
inline constexpr Motion allMotions[] = {Motion::feedback, Motion::state, Motion::fold, Motion::recolor,
                                        Motion::milestone};

// A spring by its response in seconds and damping fraction; no blend.
struct Spring {
    double response = 0;
    double dampingFraction = 1;
    bool operator==(const Spring&) const = default;
};

Spring spring(Motion motion);
std::string_view name(Motion motion);
// The animation a change takes: none when motion is reduced, except for recolouring,
// which fades anyway.
std::optional<Spring> animation(Motion motion, bool reduceMotion);

} // namespace quillfen::kit
