// The program starts without the network and archive libraries: the commands a shell
// runs at every prompt never use them, and their dependency chains are long. The dynamic
// loader lists what it maps at start when asked to trace. Where the program is static,
// the commands that need those libraries run in quillfen-runtimes-network beside it.
#include <gtest/gtest.h>

#include <elf.h>
#include <fstream>

#include "runtimes/tests/e2e/Program.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;

namespace {

// Whether the ELF file names a dynamic loader (a program header of type PT_INTERP).
bool hasInterpreter(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    EXPECT_TRUE(in && std::string_view(reinterpret_cast<const char*>(header.e_ident), 4) == ELFMAG) << path;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<Elf64_Off>(i) * header.e_phentsize));
        in.read(reinterpret_cast<char*>(&program), sizeof program);
        if (in && program.p_type == PT_INTERP) {
            return true;
        }
    }
    return false;
}

fs::path networkPath() { return fs::path(programPath()).parent_path() / "quillfen-runtimes-network"; }

// The program the bundle ships: where the checked build's own carries the sanitizers, it
// is built apart without them.
std::string shippedPath() {
#ifdef QUILLFEN_SHIPPED_RUNTIMES
    return QUILLFEN_SHIPPED_RUNTIMES;
#else
    return programPath();
#endif
}

} // namespace

TEST(Startup, MapsNoNetworkOrArchiveLibraryAtStart) {
    std::vector<std::string> programs{testbedPath()};
    if (hasInterpreter(programPath())) {
        programs.push_back(programPath());
    } else {
        programs.push_back(networkPath().native());
    }
    for (const auto& path : programs) {
        ASSERT_TRUE(hasInterpreter(path)) << path;
        Child child({path, "current"}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
        Outcome outcome = child.finish();
        ASSERT_NE(outcome.out.find("libc.so.6"), std::string::npos) << path << ": " << outcome.out;
        for (const char* library : {"libcurl", "libarchive", "libssl", "libgnutls"}) {
            EXPECT_EQ(outcome.out.find(library), std::string::npos) << path << " maps " << library << ":\n" << outcome.out;
        }
    }
}

// A static program cannot open libcurl: it hands the network commands over, with the
// same command line, and fails plainly when the program beside it is missing.
TEST(Startup, StaticProgramHandsNetworkCommandsOver) {
    const std::string program = shippedPath();
    ASSERT_FALSE(hasInterpreter(program)) << program << " is not the static program the bundle ships";
    quillfen::testing::TempHome temp;
    // No proxy answers on port 1: the fetch fails at once, but only after libcurl loaded.
    const std::map<std::string, std::optional<std::string>> offline{
        {"https_proxy", "http://127.0.0.1:1"}, {"HTTPS_PROXY", "http://127.0.0.1:1"}, {"no_proxy", std::nullopt},
        {"NO_PROXY", std::nullopt}, {"XDG_CACHE_HOME", (temp.root() / "cache").native()},
        {"QUILLFEN_RUNTIMES", (temp.root() / "store").native()}};
    Outcome handed = Child({program, "--json", "list-remote", "node"}, offline).finish();
    EXPECT_EQ(handed.exitCode, 1) << handed.err;
    EXPECT_NE(handed.out.find("\"event\":\"error\""), std::string::npos) << handed.out;
    EXPECT_NE(handed.out.find("fetching https://"), std::string::npos) << handed.out;

    const fs::path alone = temp.root() / "alone/quillfen-runtimes";
    fs::create_directories(alone.parent_path());
    fs::copy_file(program, alone);
    fs::permissions(alone, fs::perms::owner_all);
    Outcome missing = Child({alone.native(), "list-remote", "node"}, offline).finish();
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("starting \"" + (alone.parent_path() / "quillfen-runtimes-network").native() + "\""),
              std::string::npos)
        << missing.err;
    Outcome quick = Child({alone.native(), "exec", "--", "/bin/sh", "-c", "echo ran"}, offline).finish();
    EXPECT_EQ(quick.exitCode, 0) << quick.err;
    EXPECT_EQ(quick.out, "ran\n");
    Outcome current = Child({alone.native(), "current"}, offline).finish();
    EXPECT_EQ(current.exitCode, 0) << current.err;

    // Only those two stay in the static program: a command that needs no network is
    // handed over as well, and beside its partner it runs as it always did.
    Outcome pathsAlone = Child({alone.native(), "--json", "paths"}, offline).finish();
    EXPECT_EQ(pathsAlone.exitCode, 1);
    EXPECT_NE(pathsAlone.err.find("starting \"" + (alone.parent_path() / "quillfen-runtimes-network").native() + "\""),
              std::string::npos)
        << pathsAlone.err;
    Outcome paths = Child({program, "--json", "paths"}, offline).finish();
    EXPECT_EQ(paths.exitCode, 0) << paths.err;
    EXPECT_NE(paths.out.find("\"store\":\"" + (temp.root() / "store").native() + "\""), std::string::npos) << paths.out;
}

// The static program links none of OpenSSL: its constructor (the processor probe) and
// the pages it writes would be paid on every start.
TEST(Startup, StaticProgramLinksNoOpenSsl) {
    const std::string program = shippedPath();
    ASSERT_FALSE(hasInterpreter(program)) << program << " is not the static program the bundle ships";
    std::ifstream in(program, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 0u);
    EXPECT_NE(bytes.find("__libc_start_main"), std::string::npos) << "the program's symbols are not there to check";
    EXPECT_EQ(bytes.find("OPENSSL_"), std::string::npos);
}
