#pragma once
#include "platform/MessageError.hpp"

namespace quillfen::icons {

// The one error of the icon and font code: a sentence for the user, shown as it is.
class IconsError : public platform::MessageError {
public:
    using MessageError::MessageError;
};

} // namespace quillfen::icons
