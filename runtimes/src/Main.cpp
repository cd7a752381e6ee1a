#include "runtimes/src/Entry.hpp"

int main(int argc, char** argv) { return quillfen::runtimes::run_main(argc, argv); }
