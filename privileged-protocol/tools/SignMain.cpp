// quillfen-sign IDENTIFIER CERTIFICATE.pem KEY.pem EXECUTABLE: writes EXECUTABLE.sig, the
// detached signature the privileged helper and the app check each other by. Run at
// packaging on the files as they are installed.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "privileged-protocol/CodeSignature.hpp"

namespace {

std::string readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: quillfen-sign IDENTIFIER CERTIFICATE.pem KEY.pem EXECUTABLE\n");
        return 2;
    }
    try {
        quillfen::privileged::CodeSignature::sign(argv[4], argv[1], readAll(argv[2]), readAll(argv[3]));
        auto signer = quillfen::privileged::CodeSignature::verify(argv[4]);
        if (!signer || signer->identifier != argv[1]) throw std::runtime_error("the new signature does not hold");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillfen-sign: %s\n", error.what());
        return 1;
    }
    return 0;
}
