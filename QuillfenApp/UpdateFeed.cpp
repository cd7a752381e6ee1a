/*
 * Turns a bundle's update settings and an appcast's XML into the update to offer.
 * UpdateConfig::ofBundle gives the feed address and public key, readAppcast turns the feed's text
 * into items, and newestUpdate picks one that is newer than the running version. A feed that
 * cannot be read is thrown as an UpdateError, whose message is a full sentence for the user; a
 * missing setting or the lack of a newer version is an empty optional instead.
 */
#include "QuillfenApp/UpdateFeed.hpp"

#include "platform/Bundle.hpp"
#include "platform/VersionOrder.hpp"
#include "runtimes/src/Base64.hpp"

#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include <charconv>

namespace quillfen::app {

UpdateError UpdateError::of(Kind kind) {
    switch (kind) {
    case Kind::insecureFeed:
        return {kind, "Quillfen checks for updates only over HTTPS; the update feed is not an HTTPS address."};
    case Kind::feed:
        return {kind, "Quillfen could not read the list of updates."};
    case Kind::insecureDownload:
        return {kind, "Quillfen downloads updates only over HTTPS; this update is not offered over HTTPS."};
    case Kind::download:
        return {kind, "Quillfen could not download the update."};
    case Kind::noSignature:
        return {kind, "The update is not signed, so Quillfen did not install it."};
    case Kind::badSignature:
        return {kind, "The update's signature does not match it, so Quillfen did not install it."};
    case Kind::wrongLength:
        return {kind, "The downloaded update is not the size the list of updates gives, so Quillfen did not install it."};
    case Kind::unpack:
        return {kind, "Quillfen could not unpack the update."};
    case Kind::install:
        // Leaves the switch for the return below, which also answers for a value outside the
        // enumerators, so the function has a result on every path.
        break;
    }
    return {Kind::install, "Quillfen could not put the update in place; the installed version is unchanged."};
}

namespace {

std::string text(QStringView view) { return view.toString().toStdString(); }

// An item's description is often HTML: the window shows its text only, so nothing in
// the feed can load a picture, follow a link or style the window.
std::string plainNotes(const QString& description) {
    // Text without a "<" skips the HTML parser and keeps its own line breaks, which HTML would
    // fold into spaces.
    QString plain = description.contains(u'<') ? QTextDocumentFragment::fromHtml(description).toPlainText() : description;
    // A picture leaves this placeholder character behind in the plain text.
    plain.remove(QChar::ObjectReplacementCharacter);
    return plain.trimmed().toStdString();
}

} // namespace

// Gives a config only when the feed is set and the key decodes to exactly 32 bytes; otherwise
// there is none, never a half-filled one.
std::optional<UpdateConfig> UpdateConfig::ofBundle(const std::filesystem::path& bundle) {
    const platform::Bundle info(bundle / "Contents");
    const auto feed = info.infoValue("QuillfenUpdateFeed");
    const auto key = info.infoValue("QuillfenUpdatePublicKey");
    std::vector<std::uint8_t> raw;
    if (feed.empty() || !runtimes::base64_decode(key, raw) || raw.size() != 32) {
        return std::nullopt;
    }
    UpdateConfig config{.feedURL = feed};
    std::copy(raw.begin(), raw.end(), config.publicKey.begin());
    return config;
}

// Reads the feed in one pass, filling one item at a time between its start and end tags. A channel
// without usable items gives an empty list; broken XML or a missing channel throws.
std::vector<UpdateItem> readAppcast(std::string_view xml) {
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<UpdateItem> items;
    std::optional<UpdateItem> item;
    bool sawChannel = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // This is the local name, so a prefixed element such as "x:version" matches too.
            const auto name = reader.name();
            if (name == u"channel") {
                sawChannel = true;
            } else if (name == u"item") {
                item = UpdateItem{};
            } else if (item && name == u"version") {
                // Reading the text moves the reader to the element's end tag. A child element in
                // here is an error, which makes the whole feed fail after the loop.
                item->version = text(reader.readElementText());
            } else if (item && name == u"description") {
                // Notes may hold unescaped markup, so the text of child elements is taken in too,
                // where the other fields would raise an error.
                item->notes = plainNotes(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            } else if (item && name == u"shortVersionString") {
                item->displayVersion = text(reader.readElementText());
            } else if (item && name == u"enclosure") {
                // Attributes by their local name, with or without the appcast's namespace.
                for (const auto& attribute : reader.attributes()) {
                    const auto local = attribute.name();
                    const auto value = text(attribute.value());
                    if (local == u"url") {
                        item->url = value;
                    } else if (local == u"length") {
                        std::uint64_t length = 0;
                        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
                        // The whole value must be a number that fits: "1200" gives 1200, while
                        // "1200 bytes", "-5" or an overflow gives 0.
                        item->length = ec == std::errc() && end == value.data() + value.size() ? length : 0;
                    } else if (local == u"version" && item->version.empty()) {
                        // Fills a gap only. The version element wins in either order, as it
                        // overwrites this value when it comes later.
                        item->version = value;
                    } else if (local == u"shortVersionString" && item->displayVersion.empty()) {
                        item->displayVersion = value;
                    } else if (local == u"edSignature") {
                        item->signature = value;
                    }
                }
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"item" && item) {
            // An item without an address or a version is dropped quietly, and the rest of the feed
            // still counts.
            if (!item->url.empty() && !item->version.empty()) {
                if (item->displayVersion.empty()) {
                    item->displayVersion = item->version;
                }
                items.push_back(std::move(*item));
            }
            // Ends the item, so a version or description outside any item is ignored.
            item.reset();
        }
    }
    // An error also ends the loop, so it is checked here: items read before the break are thrown
    // away with the rest.
    if (reader.hasError() || !sawChannel) {
        throw UpdateError::of(UpdateError::Kind::feed);
    }
    return items;
}

std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items, std::string_view appVersion) {
    const UpdateItem* newest = nullptr;
    for (const auto& item : items) {
        if (platform::compareVersions(item.version, appVersion) > 0 &&
            (!newest || platform::compareVersions(item.version, newest->version) > 0)) {
            newest = &item;
        }
    }
    return newest ? std::optional(*newest) : std::nullopt;
}

} // namespace quillfen::app
