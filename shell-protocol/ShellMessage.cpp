/*
 * Turns the text fields of one frame into a typed shell message or throws a MessageError.
 * ShellMessage::decode matches the type letter and checks the minimum field count before it calls
 * the decoder for that type. The decoders rely on this and index their required fields without
 * checking again; they test the size themselves for optional or repeated fields.
 */
#include "shell-protocol/ShellMessage.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace quillfen::protocol {
namespace {

using Fields = std::span<const std::string_view>;

// Decimal digits with one optional leading sign, nothing else.
template <class T>
std::optional<T> parseInteger(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no '+', and no '-' for an unsigned
    // type. Only one is removed, so "+-5" fails at the digit check.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // The text is known to be all digits by now, so what fails here is a value too large for 64
    // bits.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if constexpr (std::is_unsigned_v<T>) {
        // "-0" is accepted as 0; other negative values are refused instead of wrapping around.
        if (negative && magnitude != 0) {
            return std::nullopt;
        }
        if (magnitude > std::numeric_limits<T>::max()) {
            return std::nullopt;
        }
        return static_cast<T>(magnitude);
    } else {
        using U = std::make_unsigned_t<T>;
        // The negative side reaches one further: for int32_t the limit is 2147483647, or
        // 2147483648 after a minus sign.
        U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1 : static_cast<U>(std::numeric_limits<T>::max());
        if (magnitude > limit) {
            return std::nullopt;
        }
        if (negative) {
            // Negating in the unsigned type avoids signed overflow at the minimum: for int32_t, 0
            // - 2147483648 wraps to 2147483648, which converts to -2147483648.
            return static_cast<T>(0 - static_cast<U>(magnitude));
        }
        return static_cast<T>(magnitude);
    }
}

template <class T>
T number(std::string_view text) {
    auto value = parseInteger<T>(text);
    if (!value) {
        throw MessageError::invalidNumber(std::string(text));
    }
    return *value;
}

// The whole field must be a number as the C locale reads it; a leading blank fails.
std::optional<double> parseDouble(std::string_view text) {
    // strtod skips leading white space by itself, so it has to be refused up front; trailing
    // characters are caught by the end check below.
    if (text.empty() || text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) {
        return std::nullopt;
    }
    // Created once and then reused, so the decimal point stays '.' whatever locale the process has
    // set.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    std::string copy(text); // strtod needs a terminator; an embedded NUL stops it short
    char* end = nullptr;
    double value = ::strtod_l(copy.c_str(), &end, cLocale);
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

std::string str(std::string_view text) { return std::string(text); }

ShellMessage decodeHello(Fields f) {
    Hello hello;
    if (f.size() > 5) {
        std::string_view words = f[5];
        std::size_t from = 0;
        // Splits at spaces and drops empty pieces, so two words with two spaces between them still
        // give two features. An empty field takes one turn and adds nothing.
        while (from <= words.size()) {
            std::size_t space = words.find(' ', from);
            if (space == std::string_view::npos) {
                space = words.size();
            }
            if (space > from) {
                hello.features.emplace(words.substr(from, space - from));
            }
            from = space + 1;
        }
    }
    hello.pid = number<std::int32_t>(f[1]);
    hello.tty = str(f[2]);
    hello.shell = str(f[3]);
    hello.version = str(f[4]);
    return hello;
}

ShellMessage decodeEdit(Fields f) {
    EditState edit;
    // An unreadable time does not reject the edit, whereas a bad seq below throws.
    if (f.size() >= 7) {
        edit.sentAt = parseDouble(f[6]);
    }
    edit.seq = number<std::uint64_t>(f[1]);
    edit.context = str(f[2]);
    edit.keymap = str(f[3]);
    edit.left = str(f[4]);
    edit.right = str(f[5]);
    return edit;
}

ShellMessage decodeGrid(Fields f) {
    std::int64_t values[9];
    for (std::size_t i = 0; i < 9; ++i) {
        auto value = parseInteger<std::int64_t>(f[i + 1]);
        // Each value, seq included, must lie between 0 and 2^63 - 1; the error carries the first
        // field that does not.
        if (!value || *value < 0) {
            throw MessageError::invalidNumber(str(f[i + 1]));
        }
        values[i] = *value;
    }
    GridReport grid;
    grid.seq = static_cast<std::uint64_t>(values[0]);
    grid.row = values[1];
    grid.column = values[2];
    grid.size = GridSize{values[3], values[4], values[5], values[6], values[7], values[8]};
    return grid;
}

ShellMessage decodeValueRequest(Fields f) {
    ValueRequest request;
    request.serial = number<std::uint64_t>(f[1]);
    request.cwd = str(f[2]);
    for (std::size_t i = 3; i < f.size(); ++i) {
        if (!f[i].empty()) {
            request.wants.emplace_back(f[i]);
        }
    }
    return request;
}

ShellMessage decodeCompletions(Fields f) {
    auto status = statusFromWord(f[2]);
    if (!status) {
        throw MessageError::malformed(str(f[0]), static_cast<std::int64_t>(f.size()));
    }
    ShellCompletions completions;
    completions.status = *status;
    // Items are groups of five starting at field 4, and an incomplete last group is dropped. With
    // 12 fields, p = 4 reads fields 4 to 8, and p = 9 stops because 9 + 4 is not below 12.
    for (std::size_t p = 4; p + 4 < f.size(); p += 5) {
        completions.items.push_back(ShellCompletionItem{str(f[p]), str(f[p + 1]), str(f[p + 2]), str(f[p + 3]), f[p + 4] == "1"});
    }
    completions.id = number<std::uint64_t>(f[1]);
    completions.executable = str(f[3]);
    return completions;
}

ShellMessage decodeCommands(Fields f) {
    auto count = parseInteger<std::int64_t>(f[1]);
    auto available = static_cast<std::int64_t>(f.size()) - 2;
    // The count must not exceed the fields after it, which keeps the iterators below inside the
    // frame. An unparsable count is also reported as malformed, not as an invalid number.
    if (!count || *count < 0 || *count > available) {
        throw MessageError::malformed(str(f[0]), static_cast<std::int64_t>(f.size()));
    }
    ShellCommands commands;
    auto n = static_cast<std::size_t>(*count);
    commands.paths.assign(f.begin() + 2, f.begin() + 2 + static_cast<std::ptrdiff_t>(n));
    // Whatever follows the counted paths lands here: for L, 2, a, b, c the paths are a and b, and
    // c is completed.
    for (std::size_t i = n + 2; i < f.size(); ++i) {
        commands.completed.emplace(f[i]);
    }
    return commands;
}

ShellMessage decodeNames(Fields f) {
    ShellNames names;
    if (f.size() >= 4) {
        for (std::size_t p = 1; p + 2 < f.size(); p += 3) {
            auto kind = kindFromWord(f[p]);
            // Skips just this group of three, so one unknown kind or empty name does not lose the
            // others.
            if (!kind || f[p + 1].empty()) {
                continue;
            }
            names.names.push_back(ShellNames::Name{*kind, str(f[p + 1]), str(f[p + 2])});
        }
    }
    return names;
}

} // namespace

MessageError::MessageError(Case c, std::string text, std::int64_t count)
    : case_(c), text_(std::move(text)), fieldCount_(count) {
    // The messages use text_ because the parameter text has already been moved from.
    switch (c) {
    case Case::unknownType:
        message_ = "unknown message type \"" + text_ + "\"";
        break;
    case Case::malformed:
        message_ = "malformed \"" + text_ + "\" message with " + std::to_string(count) + " fields";
        break;
    case Case::invalidNumber:
        message_ = "invalid number \"" + text_ + "\"";
        break;
    case Case::unknownKey:
        message_ = "unknown key \"" + text_ + "\"";
        break;
    }
}

// value_ has to hold some alternative before the body runs; Execute fills it until the decoded
// message replaces it.
ShellMessage::ShellMessage(const std::vector<std::string>& fields) : value_(Execute{}) {
    std::vector<std::string_view> views(fields.begin(), fields.end());
    *this = decode(views);
}

ShellMessage ShellMessage::decode(std::span<const std::string_view> f) {
    if (f.empty()) {
        throw MessageError::unknownType("");
    }
    struct Type {
        std::string_view letter;
        std::size_t minimum;
    };
    // The minimum counts the type letter and must cover the highest index read without a size
    // check: K reads up to f[2], hence 3.
    static constexpr Type types[] = {{"H", 5}, {"P", 3}, {"E", 6}, {"X", 1}, {"F", 1}, {"K", 3},
                                     {"N", 1}, {"G", 10}, {"Q", 3}, {"M", 4}, {"L", 2}, {"W", 1}};
    const Type* type = nullptr;
    for (const auto& t : types) {
        if (f[0] == t.letter) {
            type = &t;
            break;
        }
    }
    if (!type) {
        throw MessageError::unknownType(str(f[0]));
    }
    if (f.size() < type->minimum) {
        throw MessageError::malformed(str(f[0]), static_cast<std::int64_t>(f.size()));
    }
    // f[0] equals a one-letter table entry here, so its first byte exists and settles the type. A
    // new letter needs both a table row and a case, or it ends up in decodeNames.
    switch (f[0][0]) {
    case 'H':
        return decodeHello(f);
    case 'P': {
        auto exitStatus = number<std::int32_t>(f[1]);
        return Prompt{exitStatus, str(f[2])};
    }
    case 'E':
        return decodeEdit(f);
    case 'X':
        return Execute{};
    case 'F':
        // A missing line and an empty one give the same result.
        return Finish{f.size() > 1 ? str(f[1]) : std::string()};
    case 'K': {
        auto key = keyFromWord(f[1]);
        if (!key) {
            throw MessageError::unknownKey(str(f[1]));
        }
        return KeyPress{*key, number<std::uint64_t>(f[2])};
    }
    case 'N':
        return Stale{};
    case 'G':
        return decodeGrid(f);
    case 'Q':
        return decodeValueRequest(f);
    case 'M':
        return decodeCompletions(f);
    case 'L':
        return decodeCommands(f);
    default: // 'W'
        return decodeNames(f);
    }
}

} // namespace quillfen::protocol
