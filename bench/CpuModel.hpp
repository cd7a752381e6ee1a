#pragma once
// The processor's model in the benchmark's context, so that every ratio printed says which
// machine it was measured on.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace quillfen::bench {

inline void addCpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            benchmark::AddCustomContext("cpu_model", colon == std::string::npos ? line : line.substr(colon + 2));
            return;
        }
    }
}

} // namespace quillfen::bench
