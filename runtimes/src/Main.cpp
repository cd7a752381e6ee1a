/*
 * Passes the command line to run_main, adding the shared program if one is defined.
 */
#include "runtimes/src/Entry.hpp"

int main(int argc, char** argv) {
#ifdef QUILLFEN_RUNTIMES_SHARED_PROGRAM
    return quillfen::runtimes::run_main(argc, argv, QUILLFEN_RUNTIMES_SHARED_PROGRAM);
#else
    return quillfen::runtimes::run_main(argc, argv);
#endif
}
