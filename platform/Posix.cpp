#include "platform/Posix.hpp"
