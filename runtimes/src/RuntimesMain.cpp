/*
 * Selects the program at build time: runQuickMain when QUILLFEN_RUNTIMES_OTHER_PROGRAM is defined,
 * otherwise runMain with a steady clock.
 */
#include "platform/Clock.hpp"
#include "runtimes/src/AddressCheckOptions.hpp"
#include "runtimes/src/Entry.hpp"

int main(int argc, char** argv) {
#ifdef QUILLFEN_RUNTIMES_OTHER_PROGRAM
    return quillfen::runtimes::runQuickMain(argc, argv, QUILLFEN_RUNTIMES_OTHER_PROGRAM);
#else
    const quillfen::platform::SteadyClock clock{};
    return quillfen::runtimes::runMain(argc, argv, clock);
#endif
}
