/*
 * Turns picture files into square PNG icons in one folder and serves them back by file name. An
 * import reads the file under a size limit, decodes it, fits it into a transparent square and
 * writes it under a fresh name, which the caller must keep to find the image again. Lookups go
 * through an in-memory cache that imports do not fill, so the first lookup of a new icon reads the
 * disk. Pruning deletes files and drops their cache entries together.
 */
#include "QuillfenUI/Qt/IconStore.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenUI/IconFiles.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/RegularFile.hpp"

namespace quillfen::ui {
namespace fs = std::filesystem;

namespace {

bool refusedName(std::string_view name) {
    // The name is later joined to the folder with the path operator /, where an absolute path
    // would replace the folder. The leading-dot test also catches "." and "..".
    return name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string_view::npos;
}

// Only a regular file within the limit is read: a FIFO or a link to a device would hang
// the load or never end it.
QImage imageFrom(const platform::RegularFile::Result& read) {
    if (!read) {
        return {};
    }
    const std::string& data = read.contents->data;
    // The cast to int cannot overflow: both callers load at most maxImportBytes, 10,000,000.
    return QImage::fromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()));
}

// The image scaled to fit, centred in a transparent square.
QImage squared(const QImage& source, int side) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        throw IconImportError::unreadable();
    }
    out.fill(Qt::transparent);
    // Both dimensions must be above zero, which importImage checks first. A 200 × 100 source with
    // side 96 gives min(0.96, 0.48) = 0.48, so it is drawn 96 × 48 at (0, 24). Smaller pictures
    // are scaled up.
    double scale = std::min(double(side) / source.height(), double(side) / source.width());
    QSizeF size(source.width() * scale, source.height() * scale);
    QRectF target(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, source);
    painter.end();
    return out;
}

} // namespace

fs::path IconStore::defaultFolder(const platform::UserPaths& paths) { return iconsFolder(paths); }

IconStore::IconStore(fs::path folder) : folder_(std::move(folder)) {}

QStringList IconStore::readablePatterns() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format).toLower();
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    }
    return patterns;
}

std::optional<QImage> IconStore::image(std::string_view name) {
    if (refusedName(name)) {
        return std::nullopt;
    }
    // A hit never looks at the disk, so a file changed afterwards goes unseen until its entry is
    // erased.
    if (auto it = cache_.find(name); it != cache_.end()) {
        return it->second;
    }
    QImage loaded = imageFrom(platform::RegularFile::load(folder_ / name, static_cast<std::int64_t>(maxImportBytes)));
    if (loaded.isNull()) {
        cache_.erase(std::string(name));
        return std::nullopt;
    }
    cache_[std::string(name)] = loaded;
    return loaded;
}

std::string IconStore::importImage(const fs::path& file) {
    const auto read = platform::RegularFile::load(file, static_cast<std::int64_t>(maxImportBytes));
    if (!read && read.failure == platform::RegularFile::Failure::tooLarge) {
        throw IconImportError::tooLarge();
    }
    // Any other failed read gives a null image here and ends as unreadable.
    QImage source = imageFrom(read);
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        throw IconImportError::unreadable();
    }
    QImage picture = squared(source, side);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        throw IconImportError::unreadable();
    }
    // Created only once the PNG is encoded, so a rejected picture leaves no folder behind.
    fs::create_directories(folder_);
    std::string name = settings::makeUUID() + ".png";
    platform::writeFileAtomically(folder_ / name, std::string_view(png.constData(), static_cast<size_t>(png.size())),
                                  0644);
    return name;
}

void IconStore::removeUnused(const std::set<std::string>& keep) {
    removeUnusedIconFiles(folder_, keep, [this](const std::string& name) { cache_.erase(name); });
}

void pruneUnusedIcons(const PopupSettings& settings, IconStore& store) {
    if (settings.iconsDiscarded()) {
        return;
    }
    // An imported image must be named in the style before this runs, or it is removed as unused.
    store.removeUnused(settings.style().imageNames());
}

} // namespace quillfen::ui
