// Failure texts for system errors: "<kind> (<strerror text>)".
#pragma once

#include <string>

namespace signing {

// "<kind> (<system text>)" for errno, the kind a short class of the failure: ENOENT gives
// "does not exist (No such file or directory)", EACCES "permission denied (Permission denied)".
std::string describe_error(int err);

}  // namespace signing
