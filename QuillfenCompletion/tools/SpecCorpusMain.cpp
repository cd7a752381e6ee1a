// quillfen-spec-corpus [--strict] TO FROM...: adds the specs of each FROM folder to the
// specs folder TO and writes its index.json again. The build assembles the bundle's
// specs with it, and scripts/fetch-specs adds a user's exported specs.

#include "QuillfenCompletion/SpecCorpus.hpp"
#include "platform/AtomicFile.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

using namespace quillfen::completion;

namespace {

void report(const std::vector<SpecCorpus::Skipped>& skipped) {
    for (const auto& s : skipped) {
        std::fprintf(stderr, "skipped %s: %s\n", s.file.c_str(), s.reason.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --strict: a spec that does not read fails the run (the project's own specs).
    const bool strict = !args.empty() && args[0] == "--strict";
    if (strict) {
        args.erase(args.begin());
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quillfen-spec-corpus [--strict] TO FROM...\n");
        return 2;
    }
    try {
        const std::filesystem::path to = args[0];
        quillfen::platform::createDirectories(to, 0755);
        size_t added = 0;
        std::vector<SpecCorpus::Skipped> skipped;
        for (size_t i = 1; i < args.size(); ++i) {
            auto result = SpecCorpus::add(args[i], to);
            added += result.added.size();
            skipped.insert(skipped.end(), result.skipped.begin(), result.skipped.end());
        }
        const size_t listed = SpecCorpus::writeIndex(to, skipped);
        report(skipped);
        std::printf("added %zu specs, skipped %zu; %s lists %zu\n", added, skipped.size(),
                    (to / "index.json").c_str(), listed);
        return strict && !skipped.empty() ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillfen-spec-corpus: %s\n", error.what());
        return 1;
    }
}
