/*
 * Lets shared provider code list Xcode releases: the fetched listing is parsed for this Mac's
 * macOS version and the requested target. Calls to asset or verify end in ownSteps, which throws,
 * so a generic install stops before any download.
 */
#include "runtimes/src/xcode/XcodeProvider.hpp"

#include <fmt/format.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/xcode/Listing.hpp"

namespace quillfen::runtimes::xcode {

namespace {

[[noreturn]] void ownSteps() {
    throw Error::message("Xcode is installed by its own steps (quillfen-runtimes install xcode)");
}

class Xcode final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("xcode"); }

    std::vector<Release> releases(FetchContext& context) const override {
        auto text = http::getText(*context.http, runtimes::xcode::listingUrl());
        if (!text) {
            throw Error::message(fmt::format("{} is not published (404)", runtimes::xcode::listingLabel()));
        }
        std::string macos = runtimes::xcode::macosVersion();
        return runtimes::xcode::parseReleaseListing(*text, macos, context.target);
    }

    Asset asset(FetchContext&, const Release&) const override { ownSteps(); }

    std::vector<VerificationProof> verify(FetchContext&, const Release&, const Asset&, const std::filesystem::path&,
                                          std::string_view) const override {
        ownSteps();
    }



};

} // namespace

const Provider& provider() {
    // Built on the first call, and only once even with several threads; the reference stays valid
    // until the program exits.
    static const Xcode xcode;
    return xcode;
}

} // namespace quillfen::runtimes::xcode
