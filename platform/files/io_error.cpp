#include "platform/files/io_error.hpp"

#include <algorithm>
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

namespace {

// `pattern` with each "{name}" replaced by its value (the first pair of that name), an unknown placeholder as
// written.
std::string filled(std::string_view pattern, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t open = pattern.find('{', pos);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(pattern.substr(pos, open - pos));
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        const auto value = std::ranges::find(values, name, [](const auto& pair) { return pair.first; });
        out.append(value != values.end() ? std::string_view(value->second)
                                         : pattern.substr(open, close - open + 1));
        pos = close + 1;
    }
    out.append(pattern.substr(std::min(pos, pattern.size())));
    return out;
}

}  // namespace

std::string io_reason_english(const IoReason& reason) {
    // A worded value is a catalogue text itself, whose own placeholders take the reason's values (a limit's
    // unit round its count).
    auto values = reason.values;
    for (auto& [name, value] : values)
        if (std::ranges::find(reason.worded_values, name) != reason.worded_values.end())
            value = filled(value, reason.values);
    return filled(reason.source, values);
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
    return reason && text == io_reason_english(*reason) ? &*reason : nullptr;
}

}  // namespace kzo::platform
