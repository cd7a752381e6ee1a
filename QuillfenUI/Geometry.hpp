#pragma once
#include <algorithm>

namespace quillfen::ui {

// Lengths in points. Rectangles carry their origin as the coordinate space they come
// from puts it; the code using them says which.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    // Open intersection: rectangles that only touch do not intersect.
    bool intersects(const Rect& o) const {
        return std::max(minX(), o.minX()) < std::min(maxX(), o.maxX()) &&
               std::max(minY(), o.minY()) < std::min(maxY(), o.maxY());
    }
    bool operator==(const Rect&) const = default;
};

} // namespace quillfen::ui
