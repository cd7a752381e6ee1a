/*
 * Decides whether a download carries an acceptable GitHub Actions signature, and returns a short
 * proof text or throws. A bundle's text comes from the caller, from a sidecar next to the
 * download, or from GitHub's attestation listing, and each route ends in checkSigner. There the
 * bundle is verified against Sigstore's trusted root before applyPolicy compares the certificate's
 * claims with the caller's policy. The root is loaded once a bundle has parsed, so an unreadable
 * bundle costs no root download. A missing signature is a refusal, not a pass.
 */
#include "runtimes/src/attest/Attest.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <snappy-c.h>

#include "platform/Strings.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/sigstore/Sigstore.hpp"
#include "runtimes/src/tuf/Tuf.hpp"

namespace quillfen::runtimes::attest {

namespace {

// The size test comes first, so strings of different length are never lowered or copied.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && platform::lowerAscii(a) == platform::lowerAscii(b);
}

[[noreturn]] void fail(std::string text) { throw Error::message(std::move(text)); }

// Both the TUF client and the bundle verifier take their time from the context's clock through
// here.
int64_t nowSeconds(const FetchContext& context) { return static_cast<int64_t>(store::unixNow(*context.clock)); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string tooLarge() { return fmt::format("the attestation bundles are larger than {} MiB", kCapMiB); }

// A fetched bundle body as JSON: a JSON text, or raw Snappy data. The budget shrinks by
// what is read.
nlohmann::json readFetched(const std::string& body, size_t& budget) {
    // The first byte that is not white space picks the format: `{` means JSON text, and anything
    // else is read as Snappy. An empty or blank body therefore ends as a Snappy error, not a JSON
    // one.
    auto first = std::find_if_not(body.begin(), body.end(), is_space);
    std::string text;
    if (first != body.end() && *first == '{') {
        // Compare before subtracting: the budget is unsigned, and going below zero would wrap it
        // to a huge allowance.
        if (body.size() > budget) fail(tooLarge());
        budget -= body.size();
        text = body;
    } else {
        size_t length = 0;
        // The declared length is read from the header before memory is reserved, so a tiny body
        // that claims gigabytes is refused without the allocation. With 6 MiB of budget left, a
        // bundle that declares 7 MiB stops here.
        if (snappy_uncompressed_length(body.data(), body.size(), &length) != SNAPPY_OK) {
            throw errors::withContext(Error::decode("bad Snappy length header"),
                                       "reading a Snappy-compressed attestation bundle");
        }
        if (length > budget) fail(tooLarge());
        budget -= length;
        text.resize(length);
        // Goes in as the buffer's capacity and comes back as the number of bytes written; a result
        // that differs from the header's length counts as corrupt.
        size_t out = length;
        if (body.empty() || snappy_uncompress(body.data(), body.size(), text.data(), &out) != SNAPPY_OK ||
            out != length) {
            throw errors::withContext(Error::decode("corrupt Snappy data"), "decompressing an attestation bundle");
        }
    }
    return errors::context("reading an attestation bundle", [&] { return json_read::parse(text); });
}

// One item of GitHub's listing. Either field may be unset, since a JSON null counts as absent;
// when both are set, the inline bundle is used and the URL is not fetched.
struct Entry {
    std::optional<nlohmann::json> bundle;
    std::optional<std::string> bundleUrl;
};

// A listing without `attestations` gives an empty vector, which the caller reports as no
// attestation at all. A wrong type anywhere fails the whole listing, whereas an unreadable bundle
// later costs just its own entry.
std::vector<Entry> readListing(const std::string& body) {
    return errors::context("reading the GitHub attestation listing", [&] {
        auto doc = json_read::parse(body);
        std::vector<Entry> entries;
        if (!doc.is_object()) throw Error::decode("the listing is not a JSON object");
        if (!doc.contains("attestations")) return entries;
        const auto& list = doc["attestations"];
        if (!list.is_array()) throw Error::decode("`attestations` is not a list");
        for (const auto& item : list) {
            if (!item.is_object()) throw Error::decode("an attestation is not a JSON object");
            Entry entry;
            if (item.contains("bundle") && !item["bundle"].is_null()) entry.bundle = item["bundle"];
            if (item.contains("bundle_url") && !item["bundle_url"].is_null()) {
                if (!item["bundle_url"].is_string()) throw Error::decode("`bundle_url` is not a string");
                entry.bundleUrl = item["bundle_url"].get<std::string>();
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    });
}

TrustedRoot prepare(const std::string& text) {
    return errors::context("preparing Sigstore's trusted root", [&] { return TrustedRoot::parse(text); });
}

// verify runs first and throws on a bad bundle, so the policy is applied only to claims that the
// verifier returned.
VerificationProof checkSigner(const FetchContext& context, const TrustedRoot& root, const std::filesystem::path& path,
                               const Bundle& bundle, const SignerPolicy& policy) {
    return applyPolicy(verify(root, bundle, path, nowSeconds(context)), policy);
}

} // namespace

std::string trustedRoot(const FetchContext& context) {
    const Config& table = config();
    // This host is used just to label errors. The scheme has to go first: with it still there, the
    // cut at the first slash would leave nothing of the host.
    std::string host = table.sigstoreTufUrl;
    if (host.starts_with("https://")) host = host.substr(8);
    host = host.substr(0, host.find('/'));
    host = host.substr(0, host.find(':'));
    try {
        // The TUF client needs a root to start from, so an empty setting fails before a client is
        // built or a request sent.
        if (table.sigstoreTufRoot.empty()) {
            fail("no initial root metadata is configured");
        }
        // The TUF client's own handle: no GitHub token, no shared connections.
        HttpClient::Options options;
        options.caFile = table.caFile;
        options.caPath = table.caPath;
        options.timing = table.timing;
        options.apiHost = table.githubApiHost;
        HttpClient client(options);
        tuf::Repository repository{.baseUrl = table.sigstoreTufUrl,
                                   .initialRoot = table.sigstoreTufRoot,
                                   .cacheDir = context.cacheDir / "sigstore-tuf"};
        return tuf::fetchTarget(client, repository, "trusted_root.json", nowSeconds(context));
    } catch (Error& error) {
        // The error is caught by reference and rethrown with a bare throw, so callers get the same
        // object with the context added. The refusal for an unset initial root passes through here
        // too.
        error.addContext(fmt::format("loading Sigstore's trusted root (TUF, {})", host));
        throw;
    }
}

// The rules run in order and the first one broken throws. A claim missing from the certificate is
// a refusal in its own right, so no rule is skipped for lack of data.
VerificationProof applyPolicy(const Verified& verified, const SignerPolicy& policy) {
    if (!verified.certificateVerified) fail("the attestation's certificate was not checked");
    if (!verified.claims) fail("the attestation has no signing certificate");
    const Claims& c = *verified.claims;
    const Config& table = config();
    // The issuer is settled before the other claims, because repository, workflow and runner mean
    // what they say only when GitHub's token issuer vouched for them.
    if (c.issuer != table.githubActionsIssuer) {
        fail(fmt::format("the attestation was not made by GitHub Actions (issuer {})", c.issuer.value_or("unknown")));
    }
    std::string repo = fmt::format("{}/{}", policy.owner, policy.repository);
    if (!c.sourceRepositoryUri) fail("the attestation's certificate names no source repository");
    std::string web = fmt::format("{}/{}", table.githubWebBase, repo);
    // Compared without regard to case because GitHub treats owner and repository names that way.
    if (!equalIgnoringCase(*c.sourceRepositoryUri, web)) {
        fail(fmt::format("the attestation was made by {}, not {}", *c.sourceRepositoryUri, repo));
    }
    if (!c.buildSignerUri) fail("the attestation's certificate names no signing workflow");
    const std::string& signer = *c.buildSignerUri;
    // The slash after the repository is part of the comparison; without it a workflow of
    // acme/tools would pass for acme/tool. The length test also guarantees that the cut at
    // web.size() + 1 below stays within the string.
    if (signer.size() < web.size() + 1 || !equalIgnoringCase(std::string_view(signer).substr(0, web.size() + 1), web + "/")) {
        fail(fmt::format("the attestation was signed by {}, a workflow outside {}", signer, repo));
    }
    std::string_view rest = std::string_view(signer).substr(web.size() + 1);
    // `.github/workflows/release.yml@refs/tags/v1` splits into the workflow path and
    // `refs/tags/v1`. With no `@`, the whole rest is the workflow and its ref stays empty.
    size_t at = rest.find('@');
    std::string workflow(rest.substr(0, at));
    std::string workflowRef(at == std::string_view::npos ? std::string_view() : rest.substr(at + 1));
    // The workflow path must match a listed one exactly, case included, unlike the repository name
    // above.
    if (std::find(policy.workflows.begin(), policy.workflows.end(), workflow) == policy.workflows.end()) {
        fail(fmt::format("the attestation was signed by {}, not {}'s release workflow ({})", workflow, repo,
                         platform::joined(policy.workflows, ", ")));
    }
    if (!c.sourceRepositoryRef) fail("the attestation's certificate names no source ref");
    // Two comparisons tie three values together: the source ref must be the one the caller wants,
    // and the workflow must come from that same ref. A build of the right tag by a workflow file
    // taken from another branch is refused.
    if (*c.sourceRepositoryRef != policy.gitRef || workflowRef != *c.sourceRepositoryRef) {
        fail(fmt::format("the attestation was made from {} (workflow at {}), not from {}", *c.sourceRepositoryRef,
                         workflowRef, policy.gitRef));
    }
    if (!c.runnerEnvironment || std::find(policy.runnerEnvironments.begin(), policy.runnerEnvironments.end(),
                                           *c.runnerEnvironment) == policy.runnerEnvironments.end()) {
        fail(fmt::format("the attestation was made on {}, not {}", c.runnerEnvironment.value_or("an unknown runner"),
                         platform::joined(policy.runnerEnvironments, " or ")));
    }
    // The repository appears in the policy's spelling, which may differ in case from the
    // certificate's.
    return fmt::format("GitHub attestation by {} (workflow {}@{})", repo, workflow, *c.sourceRepositoryRef);
}

// The cheap steps come first: the size cap, then the parse, and only then the trusted root, which
// may need the network.
VerificationProof verifyBundle(const FetchContext& context, const std::filesystem::path& path, std::string_view text,
                                const SignerPolicy& policy, const TrustedRootSource& source) {
    if (text.size() > kCapBytes) {
        fail(fmt::format("the Sigstore bundle is larger than {} MiB", kCapMiB));
    }
    Bundle bundle = errors::context("reading the Sigstore bundle", [&] { return Bundle::parse(text); });
    TrustedRoot root = prepare(source(context));
    return checkSigner(context, root, path, bundle, policy);
}

VerificationProof verifySigstoreSidecar(const FetchContext& context, std::string_view what, const Asset& asset,
                                          const std::filesystem::path& path, const SignerPolicy& policy,
                                          const TrustedRootSource& source) {
    // The file name serves messages only; the sidecar is fetched from the asset's URL with the
    // same suffix. Its size cap is applied in verifyBundle.
    std::string sidecar = asset.file_name + ".sigstore";
    auto body = http::getBytes(*context.http, asset.url + ".sigstore");
    if (!body) {
        fail(fmt::format("{} has no Sigstore bundle ({}); refusing to install it", what, sidecar));
    }
    auto proof = errors::context("checking " + sidecar, [&] { return verifyBundle(context, path, *body, policy, source); });
    return fmt::format("{}, from {}", proof, sidecar);
}

// Tries the listed attestations in order and returns the proof of the first that passes. A bundle
// that can't be read or doesn't verify is noted and the next one tried, so one bad entry does not
// hide a good one.
VerificationProof verifyGithubAttestations(const FetchContext& context, const std::filesystem::path& path,
                                             std::string_view sha256, const SignerPolicy& policy,
                                             const TrustedRootSource& source) {
    const HttpClient& client = *context.http;
    std::string repo = fmt::format("{}/{}", policy.owner, policy.repository);
    // The page size equals the number of entries tried, so one request is enough and no further
    // page is asked for.
    std::string url = fmt::format("https://{}/repos/{}/{}/attestations/{}?per_page={}", client.options().apiHost,
                                  http::encodePathSegment(policy.owner), http::encodePathSegment(policy.repository),
                                  http::encodePathSegment(fmt::format("sha256:{}", sha256)), kEntriesTried);
    std::string none = fmt::format("{} publishes no GitHub attestation for this download; refusing to install it", repo);
    auto body = http::getBytes(client, url);
    if (!body) fail(none);
    if (body->size() > kCapBytes) {
        fail(fmt::format("the GitHub attestation listing is larger than {} MiB", kCapMiB));
    }
    std::vector<Entry> entries = readListing(*body);
    if (entries.empty()) fail(none);

    // One budget covers the fetched bundles of the whole call; otherwise thirty entries could each
    // expand to 16 MiB. Inline bundles are not charged to it, as the listing's own cap already
    // bounds them.
    size_t budget = kCapBytes;
    std::vector<std::string> failures;
    std::optional<TrustedRoot> root;
    size_t tried = std::min<size_t>(entries.size(), kEntriesTried);
    for (size_t i = 0; i < tried; ++i) {
        const Entry& entry = entries[i];
        std::optional<Bundle> bundle;
        try {
            nlohmann::json value;
            if (entry.bundle) {
                value = *entry.bundle;
            } else if (!entry.bundleUrl) {
                fail("an attestation has neither a bundle nor a bundle URL");
            } else {
                std::optional<std::string> fetched;
                try {
                    fetched = http::getBytes(client, *entry.bundleUrl);
                } catch (const Error& error) {
                    fail(fmt::format("fetching an attestation bundle: {}", error.causeMessage()));
                }
                if (!fetched) fail("an attestation bundle is not published (404)");
                // The budget counts the unpacked length of Snappy data, so the size of the
                // compressed body needs a check of its own.
                if (fetched->size() > kCapBytes) fail(tooLarge());
                value = readFetched(*fetched, budget);
            }
            bundle = errors::context("reading an attestation bundle", [&] {
                if (!value.is_object()) throw Error::decode("the bundle is not a JSON object");
                return Bundle::from_json(value);
            });
        } catch (const Error& error) {
            failures.push_back(error.longText());
            continue;
        }
        // Loaded at most once, for the first readable bundle. This stands outside both try blocks
        // on purpose: without a root no entry can be verified, so its failure ends the call
        // instead of being noted per entry.
        if (!root) {
            root = prepare(source(context));
        }
        try {
            return checkSigner(context, *root, path, *bundle, policy);
        } catch (const Error& error) {
            failures.push_back(error.longText());
        }
    }
    // unique drops only neighbouring duplicates, hence the sort. Thirty entries that fail alike
    // give one message, and the messages no longer follow the order of the entries.
    std::sort(failures.begin(), failures.end());
    failures.erase(std::unique(failures.begin(), failures.end()), failures.end());
    fail(fmt::format("no GitHub attestation of {} verifies for this download: {}", repo, platform::joined(failures, "; ")));
}

} // namespace quillfen::runtimes::attest
