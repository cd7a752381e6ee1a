#pragma once
#include "platform/MessageError.hpp"

namespace quillfen::colors {

// The one error of the colour code: a message shown to the user as it is.
class ColorError : public platform::MessageError {
public:
    using MessageError::MessageError;
    bool operator==(const ColorError& other) const { return message() == other.message(); }
};

} // namespace quillfen::colors
