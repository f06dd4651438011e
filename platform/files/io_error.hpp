#pragma once
// One error value for every file and socket operation: a kind callers can test and a text for people.

#include <cerrno>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The program's own sentence for an error: a catalogue source text (a literal, so the view lives as long as
// the program) and the values its "{name}" placeholders take, worded in the interface language where shown.
struct IoReason {
    std::string_view source;
    std::vector<std::pair<std::string, std::string>> values;
    // The names of the values that are catalogue source texts themselves (a fixed reason of ours inside the
    // sentence), worded with it.
    std::vector<std::string> worded_values = {};
    bool operator==(const IoReason&) const = default;
};

// The source with each "{name}" replaced by its value (the first pair of that name; a worded value's own
// placeholders filled the same way), an unknown placeholder as written: the English an error with this reason
// holds as its text.
std::string io_reason_english(const IoReason& reason);

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string text;
    int os_code = 0;  // errno when the error came from the system, else 0
    // Set when `text` is the program's own sentence rather than the system's words.
    std::optional<IoReason> reason;

    IoError() = default;
    IoError(IoErrorKind error_kind, std::string error_text, int code = 0)
        : kind(error_kind), text(std::move(error_text)), os_code(code) {}

    // The system's message for the code followed by " (os error <code>)".
    static IoError from_errno(int code);
    static IoError make(IoErrorKind kind, std::string text) { return IoError{kind, std::move(text), 0}; }
    // The program's own sentence, its text the English of it.
    static IoError because(IoErrorKind kind, std::string_view source,
                           std::vector<std::pair<std::string, std::string>> values = {},
                           std::vector<std::string> worded_values = {});
    // The reason while the text is still its sentence; none once the text was changed after.
    const IoReason* current_reason() const;
    // The same kind and code with another text (for errors that wrap a cause); the reason is dropped, as the
    // new text is no longer its sentence.
    IoError with_text(std::string new_text) const { return IoError{kind, std::move(new_text), os_code}; }

    bool operator==(const IoError&) const = default;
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
