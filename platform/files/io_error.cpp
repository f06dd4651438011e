/*
 * Builds the error values that file and socket calls return, from two sources: an errno code,
 * mapped to a kind and the system's message, or a sentence of the program's own, filled from named
 * values. The second sort keeps its source and values beside the finished text, and the sentence
 * is built again later to tell whether the text still belongs to them.
 */
#include "platform/files/io_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text/named_fill.hpp"

namespace kzo::platform {

// InvalidData, WriteZero and UnexpectedEof have no errno here, so code that wants them sets them
// itself. A code not listed becomes Other, with its number still in os_code.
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

std::string io_reason_english(const IoReason& reason) {
    // A worded value is a catalogue text itself, whose own placeholders take the reason's values (a limit's
    // unit round its count).
    const auto all = named_texts(reason.values);
    // The loop changes this copy while `all` keeps the values as given, so the order of the pairs
    // does not matter. With limit = "{n} MiB" (worded) and n = "4", limit becomes "4 MiB" before
    // the sentence takes it.
    auto values = reason.values;
    for (auto& [name, value] : values)
        if (std::ranges::find(reason.worded_values, name) != reason.worded_values.end())
            value = fill_named(value, all);
    return fill_named(reason.source, named_texts(values));
}

IoError IoError::because(IoErrorKind kind, std::string_view source,
                         std::vector<std::pair<std::string, std::string>> values,
                         std::vector<std::string> worded_values) {
    IoReason reason{source, std::move(values), std::move(worded_values)};
    IoError error{kind, io_reason_english(reason)};
    error.reason = std::move(reason);
    return error;
}

const IoReason* IoError::current_reason() const {
    // Comparing the text spares callers that edit it from clearing the reason. The pointer leads
    // into this error and lasts no longer than it does.
    return reason && text == io_reason_english(*reason) ? &*reason : nullptr;
}

}  // namespace kzo::platform
