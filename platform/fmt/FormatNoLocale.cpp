// fmt's compiled part without std::locale, for the static runtimes program that a shell
// starts at every prompt: linking std::locale brings in every facet and their start-up
// constructors, pages touched at each start. Numbers are formatted as in the C locale,
// which is what every format in that program asks for (none uses {:L}).
#define FMT_STATIC_THOUSANDS_SEPARATOR ','
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

#include "FormatInstances.inc"

} // namespace detail
FMT_END_NAMESPACE
