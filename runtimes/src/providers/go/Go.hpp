#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Provider.hpp"
#include "runtimes/src/providers/Listings.hpp"

namespace quillfen::runtimes::providers::go {

inline constexpr std::string_view kTeam = "EQHXZ8M8AV";

const Provider& provider();

// "<host>'s release index" for the configured download site.
std::string releaseIndexName();
// The release index: a JSON array of rows; throws the reader's errors.
std::vector<Row> read_rows(std::string_view text);
// "reading <path>" over the I/O error.
Error readingError(const std::filesystem::path& path, int errnum);
// Whether Go's programs in this archive carry Developer ID signatures.
bool hasSignatures(std::string_view fileName, std::string_view version);

} // namespace quillfen::runtimes::providers::go
