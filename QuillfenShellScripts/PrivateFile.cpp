#include "QuillfenShellScripts/PrivateFile.hpp"

#include "platform/AtomicFile.hpp"

namespace quillfen::shell::PrivateFile {

void write(std::string_view bytes, const std::filesystem::path& url) {
    // The temporary file is 0600 from its creation, so there is no moment with a looser mode.
    platform::writeFileAtomically(url, bytes, 0600);
}

} // namespace quillfen::shell::PrivateFile
