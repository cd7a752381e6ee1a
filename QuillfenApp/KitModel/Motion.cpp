#include "QuillfenApp/KitModel/Motion.hpp"

namespace quillfen::kit {

Spring spring(Motion motion) {
    switch (motion) {
    case Motion::feedback:
        return {0.12, 0.85};
    case Motion::state:
        return {0.22, 0.85};
    case Motion::fold:
        return {0.45, 1.0};
    case Motion::recolor:
        return {0.28, 1.0};
    case Motion::milestone:
        break;
    }
    return {0.6, 1.0};
}

std::string_view name(Motion motion) {
    switch (motion) {
    case Motion::feedback:
        return "feedback";
    case Motion::state:
        return "state";
    case Motion::fold:
        return "fold";
    case Motion::recolor:
        return "recolor";
    case Motion::milestone:
        break;
    }
    return "milestone";
}

std::optional<Spring> animation(Motion motion, bool reduceMotion) {
    if (reduceMotion && motion != Motion::recolor) {
        return std::nullopt;
    }
    return spring(motion);
}

} // namespace quillfen::kit
