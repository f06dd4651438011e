/*
 * Builds a file name from arbitrary text in two passes. The first decodes code points, then drops,
 * replaces or keeps each one; the second copies the trimmed result until the UTF-16 limit is
 * reached. The tests for an empty or reserved name come last, since they must judge the name after
 * cutting.
 */
#include "extract/safe_file_name.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "extract/text_case.hpp"
#include "platform/text.hpp"

namespace kzo::extract {

namespace {

constexpr std::size_t kMaxUtf16Units = 230;
constexpr std::string_view kEmptyName = "download";

// Compares only what precedes the first dot, with ASCII letters raised: "con.txt" and
// "Com1.tar.gz" match, "COM10" and "console" do not.
bool reserved_device(std::string_view name) {
    auto dot = name.find('.');
    std::string head(name.substr(0, dot));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    });
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kPlain.begin(), kPlain.end(), head) != kPlain.end()) return true;
    if (head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) && head[3] >= '1' && head[3] <= '9')
        return true;
    return false;
}

}  // namespace

std::string safe_file_name(std::string_view text) {
    std::string valid = lossy_utf8(text);
    std::string out;
    std::size_t units = 0;
    std::size_t i = 0;
    std::string built;
    while (i < valid.size()) {
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(valid, i, cp);
        if (n == 0) {
            // Undecodable input advances one byte, so the loop always ends.
            n = 1;
            cp = 0xFFFD;
        }
        i += n;
        if (u_charType(static_cast<UChar32>(cp)) == U_FORMAT_CHAR) continue;
        if (u_charType(static_cast<UChar32>(cp)) == U_CONTROL_CHAR || std::u32string_view(U"<>:\"/\\|?*").find(cp) != std::u32string_view::npos)
            cp = U'_';
        platform::append_utf8(built, cp);
    }
    while (!built.empty() && (built.back() == '.' || built.back() == ' ')) built.pop_back();
    i = 0;
    while (i < built.size()) {
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(built, i, cp);
        // A code point above U+FFFF needs two UTF-16 units. With 229 used it no longer fits, and
        // the cut falls before it instead of splitting it.
        std::size_t width = cp > 0xFFFF ? 2 : 1;
        if (units + width > kMaxUtf16Units) break;
        units += width;
        out.append(built, i, n);
        i += n;
    }
    if (out.empty()) return std::string(kEmptyName);
    if (reserved_device(out)) out.insert(out.begin(), '_');
    return out;
}

}  // namespace kzo::extract
