#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen::hub {

// Puts one frame into a shell's pipe whole or not at all, so a shell that is slow to
// read never finds half a frame followed by the start of the next one.
//
// A frame larger than the pipe makes the pipe larger (up to maxFrameBytes); one that
// still cannot fit is refused before a byte is written (EMSGSIZE). A frame that fits
// the pipe but not the room left in it waits up to `patience` for the shell to read,
// then is refused (EAGAIN), again with nothing written. Throws ChannelError system with
// "write " + path.
void writeWholeFrame(int fd, std::string_view frame, const std::string& path, std::chrono::milliseconds patience);

// Frames up to this size may grow a pipe: what a reader keeps of one unfinished frame.
std::size_t maxFrameBytes();

} // namespace quillfen::hub
