// The user files the generators read: git configuration, packed refs and stash logs,
// makefile lines, ssh configuration and known hosts, package.json.
#include <cstdint>
#include <string_view>

#include "QuillfenCompletion/GitRefs.hpp"
#include "QuillfenCompletion/MakeTargets.hpp"
#include "QuillfenCompletion/PackageScripts.hpp"
#include "QuillfenCompletion/SSHHosts.hpp"
#include "QuillfenCompletion/ShellLexer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillfen::completion;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)GitRefs::parseConfig(text);
    (void)GitRefs::parsePackedRefs(text);
    (void)GitRefs::parseStashLog(text);
    (void)GitRefs::displayURL(text);
    for (const auto& line : MakeTargets::logicalLines(text)) {
        (void)MakeTargets::ruleColon(line);
    }
    (void)SSHHosts::parseLine(text);
    (void)SSHHosts::knownHosts(text);
    (void)PackageScripts::parse(text);
    (void)PackageScripts::keyOrder("scripts", text);
    (void)ShellLexer::context(text);
    (void)ShellLexer::commands(text);
    return 0;
}
