#include "QuillfenApp/StatusAndUpdates/UpdateFeed.hpp"

#include "platform/Bundle.hpp"
#include "platform/Desktop/Log.hpp"
#include "platform/VersionOrder.hpp"
#include "runtimes/Downloads.hpp"

#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <fmt/format.h>
#include <vector>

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
    case Kind::wrongVersion:
        return {kind, "The update is not the newer version that was offered, so Quillfen did not install it."};
    case Kind::install:
        break;
    }
    return {Kind::install, "Quillfen could not put the update in place; the installed version is unchanged."};
}

namespace {

std::string text(QStringView view) { return view.toString().toStdString(); }

// The feed is not signed, so its notes are outside input: the HTML renderer recurses and
// slows down with nesting, and only this much of them is read.
constexpr qsizetype maxNotesLength = 64 * 1024;
constexpr int maxNotesDepth = 32;
// No appcast nests its elements anywhere near this deep.
constexpr int maxElementDepth = 64;

// HTML's elements that never have an end tag.
bool isVoidElement(QStringView name) {
    for (const char16_t* known : {u"br", u"hr", u"img", u"input", u"meta", u"link", u"wbr", u"col", u"area", u"base",
                                  u"source", u"embed", u"param", u"track"}) {
        if (name.compare(QStringView(known), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Whether the tags nest deeper than `limit`: every opening tag that is not closed in
// itself opens a level, and an end tag closes the levels down to its opening tag. An end
// tag that matches no open tag closes nothing, as in the renderer, which ignores it.
bool nestsDeeperThan(const QString& html, int limit) {
    std::vector<QStringView> open;
    // Each tag is read once, from its "<" to its ">"; the stack stays within the limit,
    // so the scan stays linear.
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i + 1 < html.size(); i = html.indexOf(u'<', i)) {
        const qsizetype end = html.indexOf(u'>', i);
        if (end < 0) {
            break;
        }
        const bool closing = html[i + 1] == u'/';
        const qsizetype nameStart = closing ? i + 2 : i + 1;
        qsizetype nameEnd = nameStart;
        while (nameEnd < end && html[nameEnd].isLetterOrNumber()) {
            ++nameEnd;
        }
        const auto name = QStringView(html).mid(nameStart, nameEnd - nameStart);
        const auto same = [name](QStringView other) { return other.compare(name, Qt::CaseInsensitive) == 0; };
        if (closing) {
            if (const auto match = std::find_if(open.rbegin(), open.rend(), same); match != open.rend()) {
                open.erase(std::next(match).base(), open.end());
            }
        } else if (html[i + 1].isLetter() && html[end - 1] != u'/' && !isVoidElement(name)) {
            open.push_back(name);
            if (std::ssize(open) > limit) {
                return true;
            }
        }
        i = end + 1;
    }
    return false;
}

// The text outside the tags, for notes too deep to render.
QString withoutTags(const QString& html) {
    QString plain;
    bool inTag = false;
    for (const QChar c : html) {
        if (c == u'<') {
            inTag = true;
        } else if (c == u'>') {
            inTag = false;
        } else if (!inTag) {
            plain += c;
        }
    }
    return plain;
}

// An item's description is often HTML: the window shows its text only, so nothing in
// the feed can load a picture, follow a link or style the window.
std::string plainNotes(const QString& description) {
    QString plain = description;
    if (description.contains(u'<')) {
        plain = nestsDeeperThan(description, maxNotesDepth) ? withoutTags(description)
                                                            : QTextDocumentFragment::fromHtml(description).toPlainText();
    }
    plain.remove(QChar::ObjectReplacementCharacter);
    return plain.trimmed().toStdString();
}

// The text of the element the reader is at, with that of the elements inside it, up to
// the notes' limit; the reader ends at its end element. readElementText would recurse
// once per level of nesting. `depth` is the element's own.
QString elementText(QXmlStreamReader& reader, int depth) {
    QString collected;
    for (const int outside = depth - 1; depth > outside && !reader.atEnd();) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxElementDepth) {
                reader.raiseError(QStringLiteral("elements nested too deep"));
            }
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (collected.size() < maxNotesLength) {
                collected += reader.text().left(maxNotesLength - collected.size());
            }
            break;
        default: break;
        }
    }
    return collected;
}

// A version the app can compare and name: the versions' own rules, so nothing that reads
// as a path or a sentence is offered.
bool isUsable(const UpdateItem& item, const std::function<void(const std::string&)>& skipped) {
    for (const auto* version : {&item.version, &item.displayVersion}) {
        if (!platform::isValidVersionName(*version)) {
            skipped(fmt::format("update feed: skipped an item whose version is no version: \"{}\"", version->substr(0, 80)));
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<UpdateConfig> UpdateConfig::ofBundle(const std::filesystem::path& bundle) {
    const platform::Bundle info(bundle / "Contents");
    const auto feed = info.infoValue("QuillfenUpdateFeed");
    const auto key = info.infoValue("QuillfenUpdatePublicKey");
    std::vector<std::uint8_t> raw;
    if (feed.empty() || !runtimes::downloads::base64Decode(key, raw) || raw.size() != 32) {
        return std::nullopt;
    }
    UpdateConfig config{.feedURL = feed};
    std::copy(raw.begin(), raw.end(), config.publicKey.begin());
    return config;
}

void logSkippedItem(const std::string& line) {
    static const platform::Log log{"Quillfen", "updates"};
    log.notice("{}", line);
}

std::vector<UpdateItem> readAppcast(std::string_view xml, const std::function<void(const std::string&)>& skipped) {
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<UpdateItem> items;
    std::optional<UpdateItem> item;
    bool sawChannel = false;
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maxElementDepth) {
            reader.raiseError(QStringLiteral("elements nested too deep"));
        } else if (token == QXmlStreamReader::StartElement) {
            const auto name = reader.name();
            if (name == u"channel") {
                sawChannel = true;
            } else if (name == u"item") {
                item = UpdateItem{};
            } else if (item && name == u"version") {
                item->version = text(reader.readElementText());
                --depth; // the reader is at its end element
            } else if (item && name == u"description") {
                item->notes = plainNotes(elementText(reader, depth));
                --depth;
            } else if (item && name == u"shortVersionString") {
                item->displayVersion = text(reader.readElementText());
                --depth;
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
                        item->length = ec == std::errc() && end == value.data() + value.size() ? length : 0;
                    } else if (local == u"version" && item->version.empty()) {
                        item->version = value;
                    } else if (local == u"shortVersionString" && item->displayVersion.empty()) {
                        item->displayVersion = value;
                    } else if (local == u"edSignature") {
                        item->signature = value;
                    }
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (reader.name() != u"item" || !item) {
                continue;
            }
            if (!item->url.empty() && !item->version.empty()) {
                if (item->displayVersion.empty()) {
                    item->displayVersion = item->version;
                }
                if (isUsable(*item, skipped)) {
                    items.push_back(std::move(*item));
                }
            }
            item.reset();
        }
    }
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
