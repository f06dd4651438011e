#pragma once
// One error value for every file and socket operation: a kind callers can test and a text for people.

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>

namespace kzo::platform {

enum class IoErrorKind {
    NotFound,
    PermissionDenied,
    ReadOnlyFileSystem,
    AlreadyExists,
    StorageFull,
    CrossesDevices,
    InvalidInput,
    InvalidData,
    Interrupted,
    WriteZero,
    WouldBlock,
    TimedOut,
    ConnectionRefused,
    ConnectionReset,
    UnexpectedEof,
    IsADirectory,
    NotADirectory,
    Other,
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string text;
    int os_code = 0;  // errno when the error came from the system, else 0

    // The system's message for the code followed by " (os error <code>)".
    static IoError from_errno(int code);
    static IoError make(IoErrorKind kind, std::string text) { return IoError{kind, std::move(text), 0}; }
    // The same kind and code with another text (for errors that wrap a cause).
    IoError with_text(std::string new_text) const { return IoError{kind, std::move(new_text), os_code}; }
};

IoErrorKind kind_from_errno(int code);
// "<strerror> (os error <code>)"
std::string os_error_text(int code);

template <class T = void>
using IoResult = std::expected<T, IoError>;

// The current errno as a failed result.
inline std::unexpected<IoError> last_os_error() {
    return std::unexpected(IoError::from_errno(errno));
}

}  // namespace kzo::platform
