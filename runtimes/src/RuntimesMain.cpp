#include "runtimes/src/AddressCheckOptions.hpp"
#include "runtimes/src/Entry.hpp"

int main(int argc, char** argv) {
#ifdef QUILLFEN_RUNTIMES_OTHER_PROGRAM
    return quillfen::runtimes::run_quick_main(argc, argv, QUILLFEN_RUNTIMES_OTHER_PROGRAM);
#else
    return quillfen::runtimes::run_main(argc, argv);
#endif
}
