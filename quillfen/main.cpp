#include "cli-commands/CommandHelp.hpp"
#include "platform/AddressChecked.hpp"
#include "platform/Clock.hpp"
#include "platform/Subprocess.hpp"
#include "platform/UserPaths.hpp"
#include "quillfen/Dispatch.hpp"

#include <cstdio>
#include <unistd.h>

#ifdef QUILLFEN_ADDRESS_CHECKED
// fontconfig keeps its loaded configuration in structures it never frees; the icons
// command asks it for the installed fonts.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) {
    using namespace quillfen::tool;
    // Whatever a library prints through stdio still reaches a pipe line by line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    FdOutput out(STDOUT_FILENO);
    FdOutput err(STDERR_FILENO);
    const auto paths = quillfen::platform::UserPaths::current();
    const quillfen::platform::SteadyClock clock{};
    const ToolContext context{
        .programName = programNameFrom(argc > 0 && argv[0] ? argv[0] : ""),
        .out = out,
        .err = err,
        .paths = paths,
        .processes = quillfen::platform::ProcessRunner::system(),
        .clock = clock,
        .helpWidth = quillfen::cli::CommandHelp::terminalWidth(),
    };
    return runTool(Words(argv + (argc > 0 ? 1 : 0), argv + argc), context);
}
