// fmt's compiled part, built here as a static library: programs that must start fast
// (the runtimes installer) then need no libfmt.so, which drags in the shared C++ runtime.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

template FMT_API locale_ref::locale_ref(const std::locale& loc);
template FMT_API auto locale_ref::get<std::locale>() const -> std::locale;

#include "FormatInstances.inc"

} // namespace detail
FMT_END_NAMESPACE
