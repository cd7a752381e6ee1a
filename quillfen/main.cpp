#include "quillfen/Dispatch.hpp"

int main(int argc, char** argv) { quillfen::tool::runTool(argc, argv); }
