#include "runtimes/src/xcode/Session.hpp"

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::xcode {

void run_session(const SessionCommand&, const platform::UserPaths&, ProgressReporter&) {
    throw Error::message("keeping the Apple developer session is not in this build of quillfen-runtimes");
}

} // namespace quillfen::runtimes::xcode
