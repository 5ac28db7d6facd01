// Failure texts for system errors: "<kind> (<strerror text>)".
#include "app/io/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace signing {

namespace {

// Sorts an errno value into a short class by a switch whose labels share results, so EROFS reads
// "permission denied" just as EACCES does. A value without a label gets "failed", so there is a
// kind for any int.
std::string error_kind(int err) {
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return "does not exist";
        case EACCES:
        case EPERM:
        case EROFS:
            return "permission denied";
        case EISDIR:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
        case ESPIPE:
            return "inappropriate type";
        case EEXIST:
            return "already exists";
        case EBUSY:
        case ETXTBSY:
        // EWOULDBLOCK has the same value as EAGAIN on Linux, so a label of its own would not
        // compile there.
        case EAGAIN:
            return "resource busy";
        case ENOSPC:
        case EDQUOT:
        case ENOMEM:
        case EMFILE:
        case ENFILE:
        case EFBIG:
            return "resource exhausted";
        case EIO:
            return "hardware fault";
        case EPIPE:
            return "resource vanished";
        case EINTR:
            return "interrupted";
        case EINVAL:
        case EBADF:
        case EILSEQ:
            return "invalid argument";
        case ETIMEDOUT:
            return "timeout";
        default:
            return "failed";
    }
}

}  // namespace

// The concatenation copies strerror's text at once, so a later strerror call that reuses its
// buffer cannot change the returned string.
std::string describe_error(int err) { return error_kind(err) + " (" + std::strerror(err) + ")"; }

}  // namespace signing
