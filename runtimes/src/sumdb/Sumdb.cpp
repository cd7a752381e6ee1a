/*
 * Checks a downloaded Go toolchain archive against the Go checksum database and throws on the
 * first mismatch. Control starts in verifyGoArchive, which looks up the record for the version,
 * verifies the signed tree note with the pinned key, and only then takes the tree size and root
 * from it. recordRoot and subtreeHash recompute that root from the record and from downloaded hash
 * tiles, sharing a tile cache in TileReader. Once the root matches, the hash in the record counts
 * as proven, and it is compared with one computed over the archive's files. The later steps depend
 * on the earlier ones, so their order must stay.
 */
#include "runtimes/src/sumdb/Sumdb.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <set>
#include <vector>

#include "platform/Strings.hpp"
#include "runtimes/src/Base64.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Crypto.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Out.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/sumdb/TarReader.hpp"

namespace quillfen::runtimes::sumdb {

namespace {

// The UTF-8 bytes of the dash that, followed by one space, opens a signature line in a note.
constexpr std::string_view kEmDash = "\xE2\x80\x94";
// Folders Go's toolchain modules leave out.
constexpr std::string_view kLeftOut[] = {".github", "api", "doc", "misc", "test"};

[[noreturn]] void fail(std::string message) { throw Error::message(std::move(message)); }

std::string base64(std::span<const uint8_t> bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes at the end. A 32-byte hash gets 45 characters of room and is cut back
    // to 44.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::vector<uint8_t>> unbase64(std::string_view text) {
    std::vector<uint8_t> out;
    if (!base64Decode(text, out)) {
        return std::nullopt;
    }
    return out;
}

// Accepts a number in its one canonical spelling: "0" and "42" pass, while "", "007", "+7" and
// values beyond 64 bits give nullopt.
std::optional<uint64_t> canonicalNumber(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text[0] == '+' || text[0] == '-') {
        return std::nullopt;
    }
    return value;
}

// No control character but the line feed, and nothing from U+007F to U+009F.
bool plainText(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) {
            return false;
        }
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so the byte after C2 decides; C2 A0 and
        // above pass. This relies on the text being valid UTF-8, which verifyGoArchive checks
        // first.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            return false;
        }
    }
    return true;
}

std::string hostOf(std::string_view base) {
    std::string_view rest = base;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
    }
    return std::string(rest.substr(0, rest.find('/')));
}

// Inner nodes are hashed behind a 0x01 byte and records behind 0x00, so a record can't be passed
// off as a pair of child hashes. Left and right must not be swapped.
Hash nodeHash(const Hash& left, const Hash& right) {
    const std::string_view parts[] = {
        std::string_view("\x01", 1),
        std::string_view(reinterpret_cast<const char*>(left.data()), left.size()),
        std::string_view(reinterpret_cast<const char*>(right.data()), right.size()),
    };
    return sha256Parts(parts);
}

uint64_t splitPoint(uint64_t start, uint64_t end) {
    return start + (std::bit_floor(end - start - 1));
}

// A note's signer is matched by name and by this hash, the first four bytes of SHA-256 over the
// name, a line feed, the algorithm byte and the key.
struct PinnedKey {
    std::string name;
    std::array<uint8_t, 4> hash{};
    std::vector<uint8_t> key; // 32 bytes
};

// The text is name+hash+base64. Only the first two plus signs separate fields, since the base64
// part may contain more of them.
PinnedKey readPinnedKey(std::string_view text) {
    size_t first = text.find('+');
    size_t second = first == std::string_view::npos ? first : text.find('+', first + 1);
    if (second == std::string_view::npos) {
        fail(fmt::format("{} is not a note verifier key", runtimes::quoted(std::string(text))));
    }
    PinnedKey pinned;
    pinned.name = std::string(text.substr(0, first));
    std::string_view hashText = text.substr(first + 1, second - first - 1);
    auto raw = unbase64(text.substr(second + 1));
    // One algorithm byte, 1 for Ed25519, followed by the 32 key bytes.
    if (!raw || raw->size() != 33 || (*raw)[0] != 1) {
        fail("the pinned note key is not an Ed25519 key");
    }
    // The hash covers all 33 raw bytes, algorithm byte included. Comparing it with the hash in the
    // text catches a mistyped name or key before any note is checked.
    const std::string_view parts[] = {pinned.name, "\n",
                                      std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size())};
    Hash digest = sha256Parts(parts);
    std::copy_n(digest.begin(), 4, pinned.hash.begin());
    if (fmt::format("{:02x}{:02x}{:02x}{:02x}", digest[0], digest[1], digest[2], digest[3]) != hashText) {
        fail(fmt::format("the pinned note key's hash is not {}", hashText));
    }
    pinned.key.assign(raw->begin() + 1, raw->end());
    return pinned;
}

// The note text of a tree note signed by the pinned key.
std::string_view verifiedNoteText(std::string_view note, const PinnedKey& pinned) {
    if (!plainText(note)) {
        fail("the checksum database's tree note is malformed");
    }
    // The last blank line separates text from signatures. The text keeps its final line feed
    // because the signature covers it.
    size_t pair = note.rfind("\n\n");
    if (pair == std::string_view::npos) {
        fail("the checksum database's tree note has no signatures");
    }
    std::string_view text = note.substr(0, pair + 1);
    std::string_view block = note.substr(pair + 2);
    if (block.empty() || block.back() != '\n') {
        fail("the checksum database's tree note is malformed");
    }
    bool verified = false;
    for (std::string_view line : platform::fileLines(block)) {
        if (!line.starts_with(kEmDash) || line.substr(kEmDash.size(), 1) != " ") {
            fail("the checksum database's tree note has a malformed signature line");
        }
        line.remove_prefix(kEmDash.size() + 1);
        size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            fail("the checksum database's tree note has a malformed signature line");
        }
        std::string_view name = line.substr(0, space);
        auto raw = unbase64(line.substr(space + 1));
        if (!raw || raw->size() <= 4) {
            fail("the checksum database's tree note has a malformed signature");
        }
        // Lines of other signers, or of the same name with another key hash, must be well formed
        // but are otherwise ignored.
        if (name != pinned.name || !std::equal(pinned.hash.begin(), pinned.hash.end(), raw->begin())) {
            continue;
        }
        // Four bytes of key hash and 64 of signature. A line that claims the pinned key and fails
        // rejects the whole note, even if another line has verified.
        if (raw->size() != 68) {
            fail("the checksum database's tree note has a malformed signature");
        }
        auto message = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (!crypto::ed25519Verify(pinned.key, std::span(*raw).subspan(4), message)) {
            fail(fmt::format("the checksum database's tree note does not verify with {}'s key", pinned.name));
        }
        verified = true;
    }
    if (!verified) {
        fail(fmt::format("the checksum database's tree note is not signed by {}", pinned.name));
    }
    return text;
}

struct TreeHead {
    uint64_t size = 0;
    Hash root{};
};

// Expects the fixed heading, the record count and the base64 root on the first three lines;
// further lines are ignored. Call it on text returned by verifiedNoteText, as nothing here checks
// a signature.
TreeHead readTreeHead(std::string_view text) {
    auto all = platform::fileLines(text);
    TreeHead head;
    std::optional<uint64_t> size;
    std::optional<std::vector<uint8_t>> root;
    if (all.size() >= 3 && all[0] == "go.sum database tree") {
        size = canonicalNumber(all[1]);
        root = unbase64(all[2]);
    }
    if (!size || !root || root->size() != 32) {
        fail("the checksum database's signed tree head is malformed");
    }
    head.size = *size;
    std::copy(root->begin(), root->end(), head.root.begin());
    return head;
}

std::string archiveHashImpl(const std::filesystem::path& archive, std::string_view prefix) {
    TarReader reader(archive);
    std::set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<char> buffer(64 * 1024);
    while (auto entry = reader.next()) {
        std::string name = entry->name;
        if (!platform::isValidUtf8(name)) {
            fail("archive entry name is not UTF-8");
        }
        const std::string shown = runtimes::quoted(name);
        // Without its trailing slash a folder such as "go/bin/" passes the component test below,
        // which refuses empty parts.
        if (entry->isFolder() && name.ends_with('/')) {
            name.pop_back();
        }
        if (entry->isFolder() && name == "go") {
            continue;
        }
        if (!name.starts_with("go/")) {
            fail(fmt::format("archive entry {} is outside the go/ folder", shown));
        }
        std::string relative = name.substr(3);
        // A line feed in a name could forge an extra line in the summary that directoryHash
        // builds, which has one line per file.
        bool plain = relative.find('\n') == std::string::npos;
        std::vector<std::string_view> components;
        for (size_t start = 0; plain;) {
            size_t slash = relative.find('/', start);
            std::string_view part = std::string_view(relative).substr(start, slash - start);
            // Refuses names such as "a//b", "./a" and "a/../b", so a path has one spelling and
            // can't leave the folder.
            plain = !part.empty() && part != "." && part != "..";
            components.push_back(part);
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        if (!plain) {
            fail(fmt::format("archive entry {} is not a plain path", shown));
        }
        // Files and folders share this set, so a path that is both is refused too. Left-out
        // entries are also recorded, as the filter comes later.
        if (!seen.insert(relative).second) {
            fail(fmt::format("archive entry {} appears twice", shown));
        }
        if (entry->isFolder()) {
            continue;
        }
        if (!entry->isFile()) {
            fail(fmt::format("archive entry {} is not a file or a folder ({})", shown, entry->kindName()));
        }
        // Looks at the first component alone and needs a second: "test/x.go" is skipped, but
        // "src/test/x.go" and a top-level file called "api" are hashed.
        if (components.size() > 1 &&
            std::find(std::begin(kLeftOut), std::end(kLeftOut), components[0]) != std::end(kLeftOut)) {
            continue;
        }
        // Go's toolchain modules carry nested go.mod files under this name, so "src/go.mod" is
        // hashed as "src/_go.mod". The components are views into relative, so the rename has to
        // follow their last use.
        if (relative == "go.mod" || relative.ends_with("/go.mod")) {
            relative.replace(relative.size() - 6, 6, "_go.mod");
        }
        http::Sha256Stream sha;
        while (size_t n = reader.read(buffer.data(), buffer.size())) {
            sha.update(std::string_view(buffer.data(), n));
        }
        files.emplace_back(fmt::format("{}/{}", prefix, relative), sha.finishHex());
    }
    return directoryHash(std::move(files));
}

} // namespace

Hash sha256Parts(std::span<const std::string_view> parts) { return crypto::sha256(parts); }

std::string archiveHash(const std::filesystem::path& archive, std::string_view prefix) {
    return archiveHashImpl(archive, prefix);
}

// The index is written in groups of three digits, with an x before all but the last: 1234067 at
// level 0 becomes tile/8/0/x001/x234/067. A partial tile of 5 hashes adds ".p/5".
std::string tilePath(uint64_t level, uint64_t index, uint64_t width) {
    std::string digits = fmt::format("{:03}", index % 1000);
    for (uint64_t rest = index / 1000; rest > 0; rest /= 1000) {
        digits = fmt::format("x{:03}/", rest % 1000) + digits;
    }
    std::string path = fmt::format("tile/8/{}/{}", level, digits);
    if (width != 256) {
        path += fmt::format(".p/{}", width);
    }
    return path;
}

// Root hash of records start to end, end excluded; the range must not be empty. Sizes that aren't
// a power of two are split until the pieces are, and those are read from tiles.
Hash subtreeHash(TileReader& reader, uint64_t start, uint64_t end) {
    const uint64_t size = end - start;
    if (!std::has_single_bit(size)) {
        uint64_t k = splitPoint(start, end);
        return nodeHash(subtreeHash(reader, start, k), subtreeHash(reader, k, end));
    }
    if (start % size != 0) {
        fail(fmt::format("unaligned subtree {}..{}", start, end));
    }
    // L is the subtree's height, T the tile level that holds it and V its height inside the tile.
    // Records 3072..4096 give L = 10, T = 1, V = 2 and i = 12, so hashes 12 to 15 of tile 0 are
    // combined.
    const uint64_t L = static_cast<uint64_t>(std::countr_zero(size));
    const uint64_t T = L / 8;
    const uint64_t V = L % 8;
    const uint64_t i = (start >> L) << V;
    const uint64_t n = i / 256;
    // The count of complete hashes at this tile level. A tree of 5000 records has 19 at level 1,
    // so tile 0 there is partial with W = 19.
    const uint64_t A = reader.treeSize >> (8 * T);
    if (n * 256 >= A) {
        fail("a tile outside the checksum database's tree");
    }
    const uint64_t W = std::min<uint64_t>(A - n * 256, 256);
    auto key = std::make_pair(T, n);
    auto cached = reader.tiles.find(key);
    if (cached == reader.tiles.end()) {
        std::string path = tilePath(T, n, W);
        std::optional<std::string> body = http::getBytes(*reader.http, reader.base + "/" + path);
        // A server may drop a partial tile once the full one exists. The full tile begins with the
        // same hashes, so it can stand in.
        if (!body && W != 256) {
            body = http::getBytes(*reader.http, reader.base + "/" + tilePath(T, n, 256));
        }
        if (!body) {
            fail("a checksum database tile is not published (404)");
        }
        if (body->size() != 8192 && body->size() != W * 32) {
            fail(fmt::format("the checksum database's tile {} has {} bytes, not {}", path, body->size(), W * 32));
        }
        // Cuts a full tile to the W hashes that belong to the signed tree. The cache key can omit
        // the width because it is fixed by the tree size. Cached bytes stay unproven until the
        // final root comparison.
        body->resize(std::min<size_t>(W * 32, body->size()));
        cached = reader.tiles.emplace(key, std::move(*body)).first;
    }
    const std::string& tile = cached->second;
    const uint64_t offset = (i % 256) * 32;
    const uint64_t count = uint64_t{1} << V;
    if (offset + count * 32 > tile.size()) {
        fail("a checksum database tile is too short");
    }
    std::vector<Hash> level(count);
    for (uint64_t j = 0; j < count; ++j) {
        std::copy_n(tile.data() + offset + j * 32, 32, reinterpret_cast<char*>(level[j].data()));
    }
    // Combines neighbours until one hash is left, 4 to 2 to 1. With V = 0 the single hash is
    // returned as read.
    while (level.size() > 1) {
        std::vector<Hash> up(level.size() / 2);
        for (size_t j = 0; j < up.size(); ++j) {
            up[j] = nodeHash(level[2 * j], level[2 * j + 1]);
        }
        level = std::move(up);
    }
    return level[0];
}

// Recomputes the tree's root with leaf in the place of record, which must lie in start..end. For
// record 5 of 7, the leaf joins 4, then 6, then the subtree 0..4. The leaf is taken from the
// caller, never from a tile, so a matching root proves the record itself.
Hash recordRoot(TileReader& reader, uint64_t start, uint64_t end, uint64_t record, const Hash& leaf) {
    if (end - start == 1) {
        return leaf;
    }
    uint64_t k = splitPoint(start, end);
    if (record < k) {
        return nodeHash(recordRoot(reader, start, k, record, leaf), subtreeHash(reader, k, end));
    }
    return nodeHash(subtreeHash(reader, start, k), recordRoot(reader, k, end, record, leaf));
}

std::string moduleHash(std::string_view record, std::string_view module, std::string_view version) {
    const std::string lead = fmt::format("{} {}", module, version);
    std::optional<std::string> found;
    for (std::string_view line : platform::fileLines(record)) {
        // A line for another module leaves rest empty and fails below. So does a longer version:
        // asking for 1.2 and meeting 1.2.3 leaves ".3 h1:...", which fits neither form.
        std::string_view rest = line.starts_with(lead) ? line.substr(lead.size()) : std::string_view();
        bool ok = false;
        // A second h1 line is refused, so the answer can't be ambiguous. The go.mod line is
        // checked for form and its hash is not used.
        if (rest.starts_with(" h1:") && rest.find(' ', 1) == std::string_view::npos && !found) {
            found = std::string(rest.substr(1));
            ok = true;
        } else if (rest.starts_with("/go.mod ")) {
            std::string_view token = rest.substr(8);
            ok = !token.empty() && token.find(' ') == std::string_view::npos;
        }
        if (!ok) {
            fail(fmt::format("the checksum database answered {}@{} with an unexpected record line {}", module,
                             version, runtimes::quoted(std::string(line))));
        }
    }
    if (!found) {
        fail(fmt::format("the checksum database's record has no module hash for {}@{}", module, version));
    }
    return *found;
}

std::string directoryHash(std::vector<std::pair<std::string, std::string>> files) {
    // Sorting by name makes the result independent of the archive's order. The two spaces and the
    // line feed are part of the hashed text and can't change without changing the result.
    std::sort(files.begin(), files.end());
    std::string summary;
    for (const auto& [name, digest] : files) {
        summary += fmt::format("{}  {}\n", digest, name);
    }
    const std::string_view parts[] = {summary};
    Hash digest = sha256Parts(parts);
    return "h1:" + base64(digest);
}

VerificationProof verifyGoArchive(const HttpClient& http, const std::filesystem::path& archive,
                                    std::string_view version, const Database& database) {
    const std::string module(kToolchainModule);
    const std::string subject = fmt::format("{}@{}", module, version);
    // The version goes unescaped into the lookup address, so characters such as '/', '?', '%' and
    // upper-case letters are refused.
    bool versionOk = !version.empty();
    for (char c : version) {
        versionOk = versionOk && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '+');
    }
    if (!versionOk) {
        fail(fmt::format("{} is not a module version the checksum database can be asked about", subject));
    }
    auto body = http::getBytes(http, fmt::format("{}/lookup/{}", database.base, subject));
    if (!body) {
        fail(fmt::format("{} is not in the Go checksum database; refusing to install it", subject));
    }
    if (!platform::isValidUtf8(*body)) {
        throw errors::utf8ErrorWithContext("invalid UTF-8", "the checksum database's answer is malformed");
    }
    std::string_view answer = *body;
    size_t firstLine = answer.find('\n');
    auto id = firstLine == std::string_view::npos ? std::nullopt : canonicalNumber(answer.substr(0, firstLine));
    std::string_view rest = firstLine == std::string_view::npos ? std::string_view() : answer.substr(firstLine + 1);
    // The answer is a number line, the record, a blank line and the note. The first blank line
    // ends the record, since the note has one of its own. The record keeps its final line feed,
    // which is part of the leaf hash.
    size_t pair = rest.find("\n\n");
    std::string_view record = pair == std::string_view::npos ? std::string_view() : rest.substr(0, pair + 1);
    if (!id || pair == std::string_view::npos || platform::trimmedWhiteSpace(record).empty() || !plainText(record)) {
        fail("the checksum database's answer is malformed");
    }
    std::string_view note = rest.substr(pair + 2);
    const PinnedKey pinned = readPinnedKey(database.key);
    const TreeHead head = readTreeHead(verifiedNoteText(note, pinned));
    // Record numbers start at 0, so a number equal to the size is already outside. This also stops
    // an empty tree before recordRoot, which can't split one.
    if (*id >= head.size) {
        fail(fmt::format("the checksum database's record {} is outside its signed tree of {} records", *id,
                         head.size));
    }
    // The length is given because a view made from the bare literal would end at the NUL and be
    // empty, losing the leaf prefix.
    const std::string_view leafParts[] = {std::string_view("\0", 1), record};
    TileReader reader{.http = &http, .base = database.base, .treeSize = head.size, .tiles = {}};
    if (recordRoot(reader, 0, head.size, *id, sha256Parts(leafParts)) != head.root) {
        fail(fmt::format("the checksum database's record for {} is not in its signed tree (inclusion proof failed)",
                         subject));
    }
    // The record is read for its hash only after the inclusion proof has tied it to the signed
    // root.
    const std::string logged = moduleHash(record, module, version);
    const std::string host = hostOf(database.base);
    // The subject is the prefix of the hashed file names, so the same files under another version
    // give a different hash.
    const std::string computed = archiveHash(archive, subject);
    if (computed != logged) {
        fail(fmt::format("the archive's files hash to {}, but {} logs {} as {}", computed, host, subject, logged));
    }
    return fmt::format("files match {} {} in {} (record {}, signed tree of {}, inclusion proof)", subject, logged, host,
                       *id, head.size);
}

VerificationProof verifyGoArchive(const HttpClient& http, const std::filesystem::path& archive,
                                    std::string_view version) {
    return verifyGoArchive(http, archive, version, Database{config().goSumdbBase, config().goSumdbKey});
}

} // namespace quillfen::runtimes::sumdb
