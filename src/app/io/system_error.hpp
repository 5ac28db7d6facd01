// Failure texts for system errors: "<kind> (<strerror text>)".
#pragma once

#include <string>

namespace signing {

// A short kind for errno: ENOENT gives "does not exist", EACCES "permission denied", ...
std::string error_kind(int err);

// "<kind> (<system text>)", e.g. "does not exist (No such file or directory)".
std::string describe_error(int err);

}  // namespace signing
