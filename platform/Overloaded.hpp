#pragma once

namespace quillfen::platform {

// A visitor made of one lambda per alternative: std::visit(Overloaded{...}, value).
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace quillfen::platform
