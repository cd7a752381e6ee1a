#pragma once
#include <string>
#include <vector>

#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion::test {

// The first name of each suggestion, in order: what the generator tests compare.
inline std::vector<std::string> names(const std::vector<SuggestionInfo>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) {
        out.push_back(s.names.at(0));
    }
    return out;
}

} // namespace quillfen::completion::test
