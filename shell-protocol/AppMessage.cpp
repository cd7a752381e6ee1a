/*
 * Flattens a message into the text fields of one frame: the type letter, then the payload in a
 * fixed order, numbers in decimal and booleans as "1" or "0". Only position tells the fields
 * apart.
 */
#include "shell-protocol/AppMessage.hpp"

#include "platform/Overloaded.hpp"

namespace quillfen::protocol {
namespace {

std::string flag(bool value) { return value ? "1" : "0"; }

} // namespace

std::vector<std::string> AppMessage::fields() const {
    // There is no catch-all lambda, so a new alternative in Value does not compile until it gets
    // its fields here.
    return std::visit(
        platform::Overloaded{
            [](const Replace& m) -> std::vector<std::string> {
                return {"R", m.expectLeft, m.expectRight, m.newLeft, m.newRight};
            },
            [](const PopupState& m) -> std::vector<std::string> {
                return {"O", flag(m.visible), flag(m.routesEnter), std::to_string(m.ownerPID)};
            },
            [](const Values& m) {
                std::vector<std::string> out{"V", std::to_string(m.serial)};
                // Two leading fields plus a key and a value per entry: three entries make 8.
                out.reserve(2 + 2 * m.values.size());
                for (const auto& v : m.values) {
                    out.push_back(v.key);
                    out.push_back(v.value);
                }
                return out;
            },
            [](const CaptureCompletions& m) -> std::vector<std::string> {
                return {"C", std::to_string(m.id), m.command, m.line};
            },
            [](const ThemeChanged&) -> std::vector<std::string> { return {"T"}; },
            [](const Introduce&) -> std::vector<std::string> { return {"I"}; },
        },
        value_);
}

} // namespace quillfen::protocol
