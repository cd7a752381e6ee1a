#pragma once
#include "QuillfenShellScripts/MessageError.hpp"

namespace quillfen::colors {

// The one error of the colour code: a message shown to the user as it is.
class ColorError : public shell::MessageError {
public:
    using MessageError::MessageError;
    bool operator==(const ColorError& other) const { return message() == other.message(); }
};

} // namespace quillfen::colors
