/*
 * Prints one completion spec made by merging this tool's command tree with the spec that
 * quillfen-runtimes prints. The child runs first, and a failure to start, a bad status or a failed
 * merge ends the command before anything reaches standard output.
 */
#include "quillfen/Commands.hpp"

#include "cli-commands/CommandTree.hpp"
#include "cli-commands/CompletionSpec.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/UserPaths.hpp"
#include "quillfen/PassThrough.hpp"

#include <cstring>

namespace quillfen::tool {

namespace {

// What `quillfen-runtimes completion-spec` printed; its standard error is passed on.
std::string installerSpec(const ToolContext& context) {
    const std::filesystem::path path = runtimesExecutable(context.paths);
    platform::SubprocessOptions options;
    options.argv = {path.string(), "completion-spec"};
    // Here QUILLFEN_RUNTIMES_BIN_NAME is left as the context has it.
    options.environment = platform::environmentEntries(context.paths.environment());
    platform::SubprocessResult result;
    try {
        result = context.processes.run(options);
    } catch (const platform::SystemError& error) {
        throw ToolError::failure("cannot run " + path.string() + ": " + std::strerror(error.error()));
    }
    // Passed on before the status check, so the child's own messages are seen even when the run
    // fails.
    context.err.write(result.stderrData);
    if (!result.exitCode || *result.exitCode != 0) {
        // A child killed by signal 9 has no exit code and is reported as 128 + 9 = 137.
        const int status = result.exitCode ? *result.exitCode : 128 + result.termSignal.value_or(0);
        throw ToolError::failure(path.string() + " completion-spec exited with status " + std::to_string(status) +
                                 "; no spec printed");
    }
    return result.stdoutData;
}

} // namespace

int runSpec(const ToolContext& context) {
    const std::string installerOutput = installerSpec(context);
    std::string spec;
    try {
        spec = cli::CompletionSpec::merged(cli::CommandTree::root(), installerOutput);
    } catch (const std::exception& error) {
        throw ToolError::failure(std::string(error.what()) + "; no spec printed");
    }
    context.out.write(spec + "\n");
    return 0;
}

} // namespace quillfen::tool
