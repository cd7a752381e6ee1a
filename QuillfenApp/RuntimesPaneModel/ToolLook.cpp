/*
 * Looks up a runtime tool's symbol and tint in one constant table, so both public functions read
 * the same entry.
 */
#include "QuillfenApp/RuntimesPaneModel/ToolLook.hpp"

#include <cstddef>

namespace quillfen::runtimespane {

namespace {

struct Look {
    std::string_view symbol;
    Tint tint;
};

// In the tools' own order.
constexpr Look looks[] = {
    {"hexagon.fill", {95, 160, 78}},
    {"hare.fill", {0, 173, 216}},
    {"cup.and.saucer.fill", {231, 111, 0}},
    {"chevron.left.forwardslash.chevron.right", {55, 118, 171}},
    {"diamond.fill", {204, 52, 45}},
    {"fork.knife", {192, 133, 82}},
    {"lizard.fill", {62, 158, 106}},
    {"bolt.fill", {247, 164, 29}},
    {"antenna.radiowaves.left.and.right", {169, 5, 51}},
    {"drop.fill", {110, 74, 126}},
    {"star.fill", {255, 175, 243}},
    {"square.stack.3d.up.fill", {81, 43, 212}},
    {"scope", {1, 117, 194}},
    {"circle.hexagongrid.fill", {149, 88, 178}},
    {"hammer.fill", {20, 126, 251}},
};

// The enumerator's value is the index: value 0 gives "hexagon.fill". A tool added to RuntimeTool
// needs its entry at the same position, or later tools take the wrong look and the last one reads
// past the end.
const Look& lookOf(runtimesclient::RuntimeTool tool) { return looks[static_cast<std::size_t>(tool)]; }

} // namespace

std::string_view symbol(runtimesclient::RuntimeTool tool) { return lookOf(tool).symbol; }
Tint tint(runtimesclient::RuntimeTool tool) { return lookOf(tool).tint; }

} // namespace quillfen::runtimespane
