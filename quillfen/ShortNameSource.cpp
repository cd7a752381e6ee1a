/*
 * Looks up the short name in the app's defaults on each call.
 */
#include "quillfen/Commands.hpp"

#include "QuillfenSettings/AppDefaults.hpp"

namespace quillfen::tool {

std::string storedShortName() { return settings::AppDefaults().shortName(); }

} // namespace quillfen::tool
