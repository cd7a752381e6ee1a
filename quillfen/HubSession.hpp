#pragma once
#include "quillfen/Tool.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/SessionHub.hpp"

#include <memory>

namespace quillfen::tool {

// How a live session reports a hub that cannot be had.
ToolError hubFailure(const hub::ChannelError& error, const hub::ChannelDirectory& directory);

// Prepares the directory, takes the hub's lock and starts it; throws ToolError.
std::unique_ptr<hub::SessionHub> openSessionHub(const hub::ChannelDirectory& directory, hub::HubNotices notices);

} // namespace quillfen::tool
