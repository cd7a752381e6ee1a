#pragma once
#include <QString>
#include <functional>

namespace quillfen::kit {

// Hands a link or a folder to the desktop's default application through xdg-open.
// `failed` runs, on the main thread, when nothing took it: no xdg-open, or one that found
// no program for it (a nonzero status). A program that opens and keeps xdg-open waiting
// is never taken for a failure.
void openWithDesktop(const QString& url, std::function<void()> failed);

} // namespace quillfen::kit
