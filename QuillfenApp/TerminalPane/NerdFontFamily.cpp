/*
 * Scans the system's font families anew on each call unless a replacement function is held in the
 * function-local static that the getter and the setter share.
 */
#include "QuillfenApp/TerminalPane/NerdFontFamily.hpp"

#include <QFontDatabase>
#include <QStringList>

namespace quillfen::terminalpane {

namespace {

std::function<std::optional<std::string>()>& source() {
    static std::function<std::optional<std::string>()> chosen;
    return chosen;
}

std::optional<std::string> systemFamily() {
    std::optional<std::string> first;
    for (const QString& family : QFontDatabase::families()) {
        if (!family.contains(QLatin1String("Nerd Font"))) {
            continue;
        }
        // A Mono family ends the scan even when a plain one came first: of "A Nerd Font" and "B
        // Nerd Font Mono" the second is returned.
        if (family.contains(QLatin1String("Mono"))) {
            return family.toStdString();
        }
        if (!first) {
            first = family.toStdString();
        }
    }
    return first;
}

} // namespace

std::optional<std::string> installedNerdFontFamily() { return source() ? source()() : systemFamily(); }

void setNerdFontFamilySource(std::function<std::optional<std::string>()> chosen) { source() = std::move(chosen); }

} // namespace quillfen::terminalpane
