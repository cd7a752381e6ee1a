#pragma once
// A codesign stand-in: logs LC_ALL and its arguments (one call a line, fields split by
// tabs) and refuses files whose name starts with "unsigned" as codesign would.
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "testing/TempHome.hpp"

namespace quillfen::runtimes::testkit {

inline void writeFakeCodesign(const std::filesystem::path& program, const std::filesystem::path& log) {
    testing::writeFile(program, "#!/bin/sh\n"
                                "{ printf 'LC_ALL=%s' \"$LC_ALL\"; for a in \"$@\"; do printf '\\t%s' \"$a\"; done; "
                                "echo; } >> '" + log.string() + "'\n"
                                "case \"$(basename \"$4\")\" in unsigned*) "
                                "echo \"  $4: code object is not signed at all  \" >&2; exit 1;; esac\n"
                                "exit 0\n");
    ::chmod(program.c_str(), 0755);
}

} // namespace quillfen::runtimes::testkit
