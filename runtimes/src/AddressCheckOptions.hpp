#pragma once
// Included once by each program that opens libcurl in a build with the address checker:
// it defines the options the checker reads at start.

#if defined(__SANITIZE_ADDRESS__)
#define QUILLFEN_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLFEN_ADDRESS_CHECKED 1
#endif
#endif

#ifdef QUILLFEN_ADDRESS_CHECKED
// GnuTLS, which comes with libcurl, has a thread-local block that glibc allocates on its
// first use: for the main thread in GnuTLS's destructor at exit. The leak checker of
// LLVM 16 takes the bounds of such a block from a header older glibc wrote in front of
// it whenever the block starts 16 bytes into a page; glibc 2.36 writes none, so the
// bounds are whatever lies there and the check at exit crashes reading them. Where the
// block lands depends on every allocation before it, so any change can bring it back.
// Without the tracking such blocks are no roots of the scan; the checker's own rule for
// glibc's thread-local allocations keeps them out of its report.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
