// Setting values come from the command line and from panes: every reader must either
// refuse a text with a ValueError or give a value whose written form reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuillfenApp/KitModel/ProblemReport.hpp"
#include "QuillfenSettings/Values.hpp"

using namespace quillfen::settings;
using quillfen::color::RGBA;
using quillfen::kit::ProblemReport;

// Each reader has its own try block, so a text that one refuses still reaches the next. A failed
// comparison ends in abort, which no catch can swallow, and an exception other than ValueError
// escapes and stops the run as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        bool b = parseBool(text);
        if (parseBool(formatBool(b)) != b) {
            std::abort();
        }
    } catch (const ValueError&) {
    }
    try {
        auto n = parseInteger(text, -86400, 86400);
        if (parseInteger(std::to_string(n), -86400, 86400) != n) {
            std::abort();
        }
    } catch (const ValueError&) {
    }
    try {
        double d = parseNumber(text, 0.3, 1000);
        // Compared exactly, with no tolerance, so formatNumber has to write enough digits for the
        // very same double to come back.
        if (parseNumber(formatNumber(d), 0.3, 1000) != d) {
            std::abort();
        }
    } catch (const ValueError&) {
    }
    try {
        checkText(text, 40, EmptyText::refused);
    } catch (const ValueError&) {
    }
    try {
        RGBA c = parseHexColor(text);
        if (parseHexColor(hexColor(c.red, c.green, c.blue, c.alpha)) != c) {
            std::abort();
        }
    } catch (const ValueError&) {
    }
    try {
        auto color = parsePromptColorOrNone(text);
        if (parsePromptColorOrNone(ansiColorText(color)) != color) {
            std::abort();
        }
    } catch (const ValueError&) {
    }
    try {
        parseChoiceIndex(text, {"system", "light", "dark"});
    } catch (const ValueError&) {
    }
    auto report = ProblemReport::make(text, text + text, "1", "Linux", "/home/a");
    std::string url = report.issueURL();
    // A bare '#' would start the fragment, which is not sent to the server, and a bare space can
    // end the link early, so both have to come out percent-encoded however the text is made up.
    if (url.find('#') != std::string::npos || url.find(' ') != std::string::npos) {
        std::abort();
    }
    (void)report.mailURL();
    return 0;
}
