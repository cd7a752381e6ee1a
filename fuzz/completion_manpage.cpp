// Manual-page HTML and help texts are outside input: the parsers must take anything.
#include <cstdint>
#include <string>
#include <string_view>

#include "QuillfenCompletion/HelpText.hpp"
#include "QuillfenCompletion/ManPageParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using quillfen::completion::ManPageParser;
    auto entries = ManPageParser::entries(text);
    (void)ManPageParser::options(entries);
    (void)ManPageParser::parseTerm(text, size % 2 == 0);
    (void)ManPageParser::cleanDescription(text);
    (void)quillfen::completion::HelpText::spec("tool", text);
    return 0;
}
