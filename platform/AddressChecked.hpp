#pragma once
// QUILLFEN_ADDRESS_CHECKED is defined in a build with the address checker, for what a
// program tells the checker at start. GCC names such a build with a macro, clang with a
// feature.

#if defined(__SANITIZE_ADDRESS__)
#define QUILLFEN_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLFEN_ADDRESS_CHECKED 1
#endif
#endif
