#include "platform/files/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace kzo::platform {

IoErrorKind kind_from_errno(int code) {
    switch (code) {
        case ENOENT:
            return IoErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return IoErrorKind::PermissionDenied;
        case EROFS:
            return IoErrorKind::ReadOnlyFileSystem;
        case EEXIST:
            return IoErrorKind::AlreadyExists;
        case ENOSPC:
        case EDQUOT:
            return IoErrorKind::StorageFull;
        case EXDEV:
            return IoErrorKind::CrossesDevices;
        case EINVAL:
            return IoErrorKind::InvalidInput;
        case EINTR:
            return IoErrorKind::Interrupted;
        case EAGAIN:
            return IoErrorKind::WouldBlock;
        case ETIMEDOUT:
            return IoErrorKind::TimedOut;
        case ECONNREFUSED:
            return IoErrorKind::ConnectionRefused;
        case ECONNRESET:
        case EPIPE:
            return IoErrorKind::ConnectionReset;
        case EISDIR:
            return IoErrorKind::IsADirectory;
        case ENOTDIR:
            return IoErrorKind::NotADirectory;
        default:
            return IoErrorKind::Other;
    }
}

std::string os_error_text(int code) {
    char buf[256];
    // GNU strerror_r returns the message pointer, which may or may not be buf.
    const char* msg = strerror_r(code, buf, sizeof buf);
    return std::string(msg) + " (os error " + std::to_string(code) + ")";
}

IoError IoError::from_errno(int code) {
    return IoError{kind_from_errno(code), os_error_text(code), code};
}

}  // namespace kzo::platform
