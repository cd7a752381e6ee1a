#pragma once
#include <string>

namespace quillfen::app {

// An alert that says why the app cannot start, for a start from a launcher, where nobody
// reads the terminal: the message, the reason and an OK button. Returns once the user
// closed it, or at once when it cannot be shown. Main thread only.
void showStartAlert(const std::string& message, const std::string& informative);

} // namespace quillfen::app
