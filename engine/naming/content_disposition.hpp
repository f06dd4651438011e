#pragma once
// The file name a server gives in its Content-Disposition header (RFC 6266, with RFC 8187 values).

#include <optional>
#include <string>
#include <string_view>

namespace kzo::engine {

// The Content-Disposition header value -> the file name it gives (none when it gives none). A usable
// filename* (UTF-8'' or ISO-8859-1'', percent-decoded) wins over filename (a quoted string or a token;
// bytes that are not UTF-8 read as Latin-1). Path parts before the last "/" or "\" are dropped and the
// result is made safe (safe_file_name_or_empty).
std::optional<std::string> disposition_file_name(std::string_view header_value);

}  // namespace kzo::engine
