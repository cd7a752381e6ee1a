#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace quillfen::protocol {

// Why a frame's fields do not form a shell message.
class MessageError : public std::exception {
public:
    enum class Case { unknownType, malformed, invalidNumber, unknownKey };

    static MessageError unknownType(std::string field) { return {Case::unknownType, std::move(field), 0}; }
    static MessageError malformed(std::string type, std::int64_t fieldCount) {
        return {Case::malformed, std::move(type), fieldCount};
    }
    static MessageError invalidNumber(std::string field) { return {Case::invalidNumber, std::move(field), 0}; }
    static MessageError unknownKey(std::string field) { return {Case::unknownKey, std::move(field), 0}; }

    Case kind() const { return case_; }
    // The offending field; for malformed the frame's type.
    const std::string& text() const { return text_; }
    // Fields in the frame, the type included (malformed only).
    std::int64_t fieldCount() const { return fieldCount_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const MessageError& other) const {
        return case_ == other.case_ && text_ == other.text_ && fieldCount_ == other.fieldCount_;
    }

private:
    MessageError(Case c, std::string text, std::int64_t count);
    Case case_;
    std::string text_;
    std::int64_t fieldCount_;
    std::string message_;
};

} // namespace quillfen::protocol
