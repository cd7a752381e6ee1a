#pragma once
#include "QuillfenShellScripts/MessageError.hpp"

namespace quillfen::icons {

// The one error of the icon and font code: a sentence for the user, shown as it is.
class IconsError : public shell::MessageError {
public:
    using MessageError::MessageError;
};

} // namespace quillfen::icons
