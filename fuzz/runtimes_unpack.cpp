// The unpacker on arbitrary archive bytes (tar.gz, tar.xz and zip): it unpacks or
// throws the installer's error, and never writes outside its destination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/archive/Unpack.hpp"

using namespace quillfen::runtimes;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path base = fs::temp_directory_path() / ("fuzz-unpack-" + std::to_string(::getpid()));
    if (size < 1) {
        return 0;
    }
    fs::remove_all(base);
    fs::create_directories(base / "stage/dest");
    {
        std::ofstream(base / "archive", std::ios::binary).write(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    try {
        archive::unpack(base / "archive", static_cast<ArchiveFormat>(data[0] % 3), base / "stage/dest", data[0] / 3 % 3,
                        1 << 20);
    } catch (const Error&) {
    }
    for (const auto& entry : fs::directory_iterator(base / "stage")) {
        if (entry.path().filename() != "dest") {
            std::abort();
        }
    }
    return 0;
}
