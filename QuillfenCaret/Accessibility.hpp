#pragma once
#include "QuillfenCaret/GridLayout.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfen::caret {

struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

class AXElement;
using AXElementRef = std::shared_ptr<AXElement>;
// The kinds of attribute value the locator reads.
using AXValue = std::variant<bool, std::string, std::vector<std::string>, Rect, ui::Point, ui::Size, TextRange,
                             AXElementRef, std::vector<AXElementRef>>;

// One element of another application's accessibility tree. Every read may fail (no such
// attribute, wrong kind, the application did not answer in time): none.
class AXElement {
public:
    virtual ~AXElement() = default;
    virtual std::optional<AXValue> attribute(std::string_view name) = 0;
    virtual std::optional<AXValue> attribute(std::string_view name, const TextRange& parameter) = 0;
    virtual bool set(std::string_view name, bool value) = 0;

    template <class T>
    std::optional<T> read(std::string_view name) {
        auto value = attribute(name);
        if (const T* typed = value ? std::get_if<T>(&*value) : nullptr) {
            return *typed;
        }
        return std::nullopt;
    }
};

// The accessibility service the locator asks about other applications.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this process may read other applications' trees; asked afresh each time.
    virtual bool isTrusted() = 0;
    // Trust check that may ask the person for access.
    virtual void requestTrust() {}
    virtual AXElementRef application(std::int32_t pid) = 0;

    // No accessibility service reachable: never trusted, no elements.
    static Accessibility& none();
};

} // namespace quillfen::caret
