#include "runtimes/src/providers/xcode/Xcode.hpp"

#include <fmt/format.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/xcode/Listing.hpp"

namespace quillfen::runtimes::providers::xcode {

namespace {

[[noreturn]] void ownSteps() {
    throw Error::message("Xcode is installed by its own steps (quillfen-runtimes install xcode)");
}

class Xcode final : public Provider {
public:
    std::string_view name() const override { return "xcode"; }

    std::vector<Release> releases(FetchContext& context) const override {
        auto text = http::get_text(*context.http, runtimes::xcode::listing_url());
        if (!text) {
            throw Error::message(fmt::format("{} is not published (404)", runtimes::xcode::listing_label()));
        }
        std::string macos = runtimes::xcode::macos_version();
        return runtimes::xcode::parse_release_listing(*text, macos, context.target);
    }

    Asset asset(FetchContext&, const Release&) const override { ownSteps(); }

    std::vector<VerificationProof> verify(FetchContext&, const Release&, const Asset&, const std::filesystem::path&,
                                          std::string_view) const override {
        ownSteps();
    }

    std::pair<std::string_view, std::vector<std::string_view>> probe() const override {
        return {"Xcode.app/Contents/Developer/usr/bin/xcodebuild", {"-version"}};
    }

    std::vector<std::string_view> bin_dirs() const override { return {}; }

    std::vector<std::pair<std::string_view, std::string_view>> env_vars() const override {
        return {{"DEVELOPER_DIR", "Xcode.app/Contents/Developer"}};
    }
};

} // namespace

const Provider& provider() {
    static const Xcode xcode;
    return xcode;
}

} // namespace quillfen::runtimes::providers::xcode
