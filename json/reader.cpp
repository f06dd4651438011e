#include "json/reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "json/error_reason.hpp"
#include "json/parse_keeping.hpp"
#include "json/parse_spread.hpp"
#include "platform/text/text.hpp"

namespace kzo::json {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

class Parser {
  public:
    // `fast_skip`: members not kept are only checked, never built; a failure then says only that it failed,
    // and the caller reads the text again without it for the exact error.
    Parser(std::string_view text, const ParseOptions& options, std::span<const std::string_view> keep = {},
           bool fast_skip = false, const StretchOptions* stretches = nullptr)
        : s_(text),
          max_depth_(options.max_depth),
          keep_(keep),
          fast_skip_(fast_skip),
          on_progress_(fast_skip ? &options.on_progress : nullptr),
          progress_step_(std::max<std::size_t>(options.progress_step, 1)),
          options_(&options),
          stretches_(stretches) {}

    // The spread read: the members named `key` of the top-level object go to `sink` element by element.
    void spread_into(std::string_view key, const ElementSink* sink, const StretchDrop* drop,
                     const SpreadOptions* spread) {
        spread_key_ = key;
        sink_ = sink;
        drop_ = drop;
        spread_ = spread;
    }

    std::expected<Value, Error> run() {
        auto value = parse_value();
        if (!value) return value;
        if (skip_space()) return std::unexpected(peek_error(ErrorKind::TrailingCharacters));
        return value;
    }

  private:
    using Result = std::expected<Value, Error>;
    using Status = std::expected<void, Error>;

    // Positions of errors count every byte before the index; only errors pay for the scan.
    Error error_at(std::size_t index, ErrorKind kind) const {
        Position p{1, 0};
        for (std::size_t k = 0; k < index; ++k) {
            if (s_[k] == '\n') {
                ++p.line;
                p.column = 0;
            } else {
                ++p.column;
            }
        }
        return Error::because({.kind = kind}, p);
    }
    // After the bytes consumed so far.
    Error error(ErrorKind kind) const { return error_at(i_, kind); }
    // Including the byte looked at but not consumed.
    Error peek_error(ErrorKind kind) const { return error_at(i_ < s_.size() ? i_ + 1 : i_, kind); }

    // The position of a byte on the current line (tokens never span lines).
    Position here(std::size_t index) const { return Position{line_, index - line_start_ + 1}; }

    bool at_end() const { return i_ >= s_.size(); }

    // Skips white space; true when a byte follows.
    bool skip_space() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '\n') {
                ++line_;
                line_start_ = i_ + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return true;
            }
            ++i_;
        }
        return false;
    }

    Result parse_value() {
        if (!skip_space()) return std::unexpected(peek_error(ErrorKind::EofValue));
        switch (s_[i_]) {
            case 'n':
                return parse_literal("null", Value());
            case 't':
                return parse_literal("true", Value(true));
            case 'f':
                return parse_literal("false", Value(false));
            case '"': {
                std::size_t start = i_;
                std::string text;
                if (auto ok = parse_string(text); !ok) return std::unexpected(std::move(ok.error()));
                Value v(std::move(text));
                v.set_span(here(start), here(i_ - 1));
                return v;
            }
            case '[':
                return parse_array();
            case '{':
                return parse_object();
            default:
                if (s_[i_] == '-' || is_digit(s_[i_])) return parse_number();
                return std::unexpected(peek_error(ErrorKind::ExpectedValue));
        }
    }

    Result parse_literal(std::string_view word, Value v) {
        std::size_t start = i_++;
        for (std::size_t k = 1; k < word.size(); ++k) {
            if (at_end()) return std::unexpected(error(ErrorKind::EofValue));
            if (s_[i_++] != word[k]) return std::unexpected(error(ErrorKind::ExpectedIdent));
        }
        v.set_span(here(start), here(i_ - 1));
        return v;
    }

    Result parse_number() {
        const std::size_t start = i_;
        const bool negative = s_[i_] == '-';
        if (negative) ++i_;
        if (at_end()) return std::unexpected(error(ErrorKind::EofValue));
        const std::size_t int_begin = i_;
        char first = s_[i_++];
        if (first == '0') {
            if (!at_end() && is_digit(s_[i_])) return std::unexpected(peek_error(ErrorKind::InvalidNumber));
        } else if (is_digit(first)) {
            while (!at_end() && is_digit(s_[i_])) ++i_;
        } else {
            return std::unexpected(error(ErrorKind::InvalidNumber));
        }
        const std::size_t int_end = i_;
        std::size_t frac_begin = i_;
        std::size_t frac_end = i_;
        bool is_float = false;
        if (!at_end() && s_[i_] == '.') {
            is_float = true;
            frac_begin = ++i_;
            while (!at_end() && is_digit(s_[i_])) ++i_;
            frac_end = i_;
            if (frac_end == frac_begin)
                return std::unexpected(peek_error(at_end() ? ErrorKind::EofValue : ErrorKind::InvalidNumber));
        }
        std::int64_t exponent = 0;
        if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            is_float = true;
            ++i_;
            bool exp_negative = false;
            if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) exp_negative = s_[i_++] == '-';
            if (at_end()) return std::unexpected(error(ErrorKind::EofValue));
            if (!is_digit(s_[i_++])) return std::unexpected(error(ErrorKind::InvalidNumber));
            exponent = s_[i_ - 1] - '0';
            bool mantissa_zero = true;
            for (std::size_t k = int_begin; k < frac_end; ++k)
                if (s_[k] != '0' && s_[k] != '.') mantissa_zero = false;
            while (!at_end() && is_digit(s_[i_])) {
                int digit = s_[i_++] - '0';
                if (exponent > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
                    // An exponent beyond 32 bits: infinity is refused, anything tiny is zero.
                    if (!mantissa_zero && !exp_negative)
                        return std::unexpected(error(ErrorKind::NumberOutOfRange));
                    while (!at_end() && is_digit(s_[i_])) ++i_;
                    Value zero(negative ? -0.0 : 0.0);
                    zero.set_span(here(start), here(i_ - 1));
                    return zero;
                }
                exponent = exponent * 10 + digit;
            }
            if (exp_negative) exponent = -exponent;
        }
        return number_value({start, int_begin, int_end, frac_begin, frac_end, exponent, negative, is_float});
    }

    // Where the parts of a number literal lie in the text; the literal ends at i_.
    struct NumberLiteral {
        std::size_t start, int_begin, int_end, frac_begin, frac_end;
        std::int64_t exponent;
        bool negative, is_float;
    };

    // The literal as an integer when one holds it, else as a double.
    Result number_value(const NumberLiteral& n) const {
        Value v;
        if (!n.is_float) v = integer_value(n.negative, n.int_begin, n.int_end);
        if (n.is_float || v.is_null()) {
            double d = 0;
            auto [ptr, ec] = std::from_chars(s_.data() + n.start, s_.data() + i_, d);
            (void)ptr;
            if (ec == std::errc::result_out_of_range) {
                // from_chars leaves d alone; tell overflow from underflow by the decimal magnitude.
                std::int64_t magnitude = n.exponent;
                std::size_t k = n.int_begin;
                while (k < n.int_end && s_[k] == '0') ++k;
                if (k < n.int_end) {
                    magnitude += static_cast<std::int64_t>(n.int_end - k);
                } else {
                    std::size_t f = n.frac_begin;
                    while (f < n.frac_end && s_[f] == '0') ++f;
                    magnitude -= static_cast<std::int64_t>(f - n.frac_begin);
                }
                if (magnitude > 0) return std::unexpected(error(ErrorKind::NumberOutOfRange));
                d = n.negative ? -0.0 : 0.0;
            } else if (ec != std::errc()) {
                return std::unexpected(error(ErrorKind::InvalidNumber));
            }
            v = Value(d);
        }
        v.set_span(here(n.start), here(i_ - 1));
        return v;
    }

    // The integer literal's value, or null when only a double can hold it.
    Value integer_value(bool negative, std::size_t begin, std::size_t end) const {
        std::uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(s_.data() + begin, s_.data() + end, magnitude);
        (void)ptr;
        if (ec != std::errc()) return Value();
        if (!negative) return Value(magnitude);
        if (magnitude == 0 || magnitude > (std::uint64_t{1} << 63)) return Value();
        return Value(static_cast<std::int64_t>(~magnitude + 1));
    }

    Status parse_hex4(std::uint32_t& out) {
        if (i_ + 4 > s_.size()) {
            i_ = s_.size();
            return std::unexpected(error(ErrorKind::EofString));
        }
        out = 0;
        for (int k = 0; k < 4; ++k) {
            int h = platform::hex_digit_value(s_[i_++]);
            if (h < 0) return std::unexpected(error(ErrorKind::InvalidEscape));
            out = (out << 4) | static_cast<std::uint32_t>(h);
        }
        return {};
    }

    Status parse_unicode_escape(std::string& out) {
        std::uint32_t n = 0;
        if (auto ok = parse_hex4(n); !ok) return ok;
        if (n >= 0xDC00 && n <= 0xDFFF) return std::unexpected(error(ErrorKind::LoneSurrogate));
        if (n < 0xD800 || n > 0xDBFF) {
            platform::append_utf8(out, n);
            return {};
        }
        for (char expected : {'\\', 'u'}) {
            if (at_end()) return std::unexpected(error(ErrorKind::EofString));
            if (s_[i_++] != expected) return std::unexpected(error(ErrorKind::HexEscapeEnd));
        }
        std::uint32_t n2 = 0;
        if (auto ok = parse_hex4(n2); !ok) return ok;
        if (n2 < 0xDC00 || n2 > 0xDFFF) return std::unexpected(error(ErrorKind::LoneSurrogate));
        platform::append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
        return {};
    }

    Status parse_escape(std::string& out) {
        // What each escape letter stands for: kMeant[i] for kLetters[i].
        constexpr std::string_view kLetters = "\"\\/bfnrt";
        constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
        if (at_end()) return std::unexpected(error(ErrorKind::EofString));
        const char letter = s_[i_++];
        if (letter == 'u') return parse_unicode_escape(out);
        const std::size_t at = kLetters.find(letter);
        if (at == std::string_view::npos) return std::unexpected(error(ErrorKind::InvalidEscape));
        out.push_back(kMeant[at]);
        return {};
    }

    // From `i`: the first quote, backslash or control character (or the end), noting a byte of a multi-byte
    // sequence on the way. Eight bytes at a time, as skip_string scans.
    std::size_t plain_run_end(std::size_t i, bool& multi_byte) const {
        const char* data = s_.data();
        const std::size_t size = s_.size();
        for (;;) {
            while (i + 8 <= size) {
                std::uint64_t w;
                std::memcpy(&w, data + i, 8);
                if (const std::uint64_t ends = plain_run_ends(w); ends != 0) {
                    i += first_flagged_byte(ends);
                    break;
                }
                i += 8;
            }
            while (i < size) {
                auto c = static_cast<unsigned char>(data[i]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++i;
            }
            if (i >= size || static_cast<unsigned char>(data[i]) < 0x80) return i;
            multi_byte = true;
            ++i;
        }
    }

    // At the opening quote; leaves i_ after the closing one.
    Status parse_string(std::string& out) {
        ++i_;
        std::size_t run = i_;
        bool multi_byte = false;
        for (;;) {
            i_ = plain_run_end(i_, multi_byte);
            if (at_end()) return std::unexpected(error(ErrorKind::EofString));
            char c = s_[i_];
            out.append(s_.substr(run, i_ - run));
            ++i_;
            if (c == '"') break;
            if (c != '\\') return std::unexpected(error(ErrorKind::ControlCharacter));
            if (auto ok = parse_escape(out); !ok) return ok;
            run = i_;
        }
        // Escapes always give well-formed text, so checking the whole result checks the raw bytes; raw bytes
        // that are all ASCII need no check.
        if (multi_byte && !platform::is_valid_utf8(out))
            return std::unexpected(error(ErrorKind::InvalidCodePoint));
        return {};
    }

    bool enter() { return ++depth_ <= max_depth_; }

    // White space; the lines are noted for the member's caller to count once the member is skipped. The
    // index stays local: a byte read may alias a member, so `i_` itself would be stored at every step.
    bool skip_blank() {
        constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
        const char* data = s_.data();
        const std::size_t size = s_.size();
        std::size_t i = i_;
        for (;;) {
            // An indentation eight spaces at a time, then straight to the first other byte.
            while (i + 8 <= size) {
                std::uint64_t w;
                std::memcpy(&w, data + i, 8);
                if (w != kSpaces) {
                    i += first_flagged_byte(w ^ kSpaces);
                    break;
                }
                i += 8;
            }
            if (i >= size) {
                i_ = i;
                return false;
            }
            const char c = data[i];
            if (c == '\n') {
                ++skipped_lines_;
                last_line_start_ = i + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                i_ = i;
                return true;
            }
            ++i;
        }
    }

    // The position of the first byte whose bits are set in the word as it lay in memory.
    static std::size_t first_flagged_byte(std::uint64_t flags) {
        if constexpr (std::endian::native == std::endian::little) {
            return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
        } else {
            return static_cast<std::size_t>(std::countl_zero(flags)) / 8;
        }
    }

    // Takes over the lines the skip passed, for the positions of what follows.
    void take_skipped_lines() {
        if (skipped_lines_ == 0) return;
        line_ += std::exchange(skipped_lines_, 0);
        line_start_ = last_line_start_;
    }

    // A number's grammar; only a literal a double or a long integer holds goes through the parser's
    // range checks.
    bool skip_number() {
        const std::size_t start = i_;
        if (s_[i_] == '-') ++i_;
        const std::size_t digits = i_;
        while (!at_end() && is_digit(s_[i_])) ++i_;
        const std::size_t count = i_ - digits;
        const bool plain = !at_end() && s_[i_] != '.' && s_[i_] != 'e' && s_[i_] != 'E';
        if (count > 0 && count < 20 && plain && (s_[digits] != '0' || count == 1)) return true;
        i_ = start;
        return parse_number().has_value();
    }

    // The checks of parse_value without building anything: the same texts pass and fail.
    bool skip_value() {
        if (!skip_blank()) return false;
        switch (s_[i_]) {
            case 'n':
                return skip_literal("null");
            case 't':
                return skip_literal("true");
            case 'f':
                return skip_literal("false");
            case '"':
                return skip_string();
            case '[':
                return skip_array();
            case '{':
                return skip_object();
            default:
                if (s_[i_] == '-' || is_digit(s_[i_])) return skip_number();
                return false;
        }
    }

    bool skip_literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // The high bit of each of the eight bytes that ends a plain run: a quote, a backslash, a control
    // character or a byte of a multi-byte sequence. Only the first flagged byte is sure to be one (a borrow
    // may flag bytes above it), which is all a scan needs.
    static std::uint64_t plain_run_ends(std::uint64_t w) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        const std::uint64_t quote = w ^ (kOnes * '"');
        const std::uint64_t slash = w ^ (kOnes * '\\');
        const std::uint64_t below_space = (w - kOnes * 0x20) & ~w;
        const std::uint64_t has_quote = (quote - kOnes) & ~quote;
        const std::uint64_t has_slash = (slash - kOnes) & ~slash;
        return (w | below_space | has_quote | has_slash) & kHigh;
    }

    bool skip_hex4(std::uint32_t& out) {
        if (i_ + 4 > s_.size()) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            int h = platform::hex_digit_value(s_[i_++]);
            if (h < 0) return false;
            out = (out << 4) | static_cast<std::uint32_t>(h);
        }
        return true;
    }

    bool skip_escape() {
        if (at_end()) return false;
        switch (s_[i_++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                return true;
            case 'u': {
                std::uint32_t n = 0;
                if (!skip_hex4(n) || (n >= 0xDC00 && n <= 0xDFFF)) return false;
                if (n < 0xD800 || n > 0xDBFF) return true;
                if (s_.substr(i_, 2) != "\\u") return false;
                i_ += 2;
                std::uint32_t n2 = 0;
                return skip_hex4(n2) && n2 >= 0xDC00 && n2 <= 0xDFFF;
            }
            default:
                return false;
        }
    }

    // At the opening quote; leaves i_ after the closing one. Escapes give whole code points, so checking
    // the raw bytes between them checks the text the parser would build.
    bool skip_string() {
        const char* data = s_.data();
        const std::size_t size = s_.size();
        std::size_t i = i_ + 1;
        for (;;) {
            while (i + 8 <= size) {
                std::uint64_t w;
                std::memcpy(&w, data + i, 8);
                if (const std::uint64_t ends = plain_run_ends(w); ends != 0) {
                    i += first_flagged_byte(ends);
                    break;
                }
                i += 8;
            }
            while (i < size) {
                auto c = static_cast<unsigned char>(data[i]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++i;
            }
            i_ = i;
            if (at_end()) return false;
            auto c = static_cast<unsigned char>(data[i]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++i_;
                if (!skip_escape()) return false;
                i = i_;
                continue;
            }
            char32_t cp;
            std::size_t n = platform::decode_utf8(s_, i, cp);
            if (n == 0) return false;
            i += n;
        }
    }

    bool skip_array() {
        if (!enter()) return false;
        ++i_;
        for (bool first = true;; first = false) {
            if (!skip_blank()) return false;
            if (s_[i_] == ']') break;
            if (!first) {
                if (s_[i_] != ',') return false;
                ++i_;
                if (!skip_blank() || s_[i_] == ']') return false;
            }
            if (!skip_value()) return false;
            report_progress();
        }
        --depth_;
        ++i_;
        return true;
    }

    void report_progress() {
        if (on_progress_ && *on_progress_ && i_ - reported_ >= progress_step_) {
            reported_ = i_;
            (*on_progress_)(i_);
        }
    }

    bool skip_object() {
        if (!enter()) return false;
        ++i_;
        for (bool first = true;; first = false) {
            if (!skip_blank()) return false;
            if (s_[i_] == '}') break;
            if (!first) {
                if (s_[i_] != ',') return false;
                ++i_;
                if (!skip_blank() || s_[i_] == '}') return false;
            }
            if (s_[i_] != '"' || !skip_string()) return false;
            if (!skip_blank() || s_[i_] != ':') return false;
            ++i_;
            if (!skip_value()) return false;
        }
        --depth_;
        ++i_;
        return true;
    }

    // The entries of a container being read wait on one stack per parser, so each container is allocated
    // once, at its size, when it closes.
    template <class T>
    static std::vector<T> take_from(std::vector<T>& stack, std::size_t base) {
        std::vector<T> out(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(base)),
                           std::make_move_iterator(stack.end()));
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
        return out;
    }

    // Before an entry of an array or an object: true at its `close`. After the first entry a comma comes
    // first, and neither the end nor `close` may follow it.
    std::expected<bool, Error> at_close(bool first, char close, ErrorKind end, ErrorKind separator) {
        if (!skip_space()) return std::unexpected(peek_error(end));
        if (s_[i_] == close) return true;
        if (first) return false;
        if (s_[i_] != ',') return std::unexpected(peek_error(separator));
        ++i_;
        if (!skip_space()) return std::unexpected(peek_error(ErrorKind::EofValue));
        if (s_[i_] == close) return std::unexpected(peek_error(ErrorKind::TrailingComma));
        return false;
    }

    Result parse_array() {
        if (!enter()) return std::unexpected(peek_error(ErrorKind::RecursionLimit));
        Position begin = here(i_++);
        const std::size_t base = element_stack_.size();
        for (bool first = true;; first = false) {
            auto closed = at_close(first, ']', ErrorKind::EofList, ErrorKind::ExpectedListSeparator);
            if (!closed) return std::unexpected(std::move(closed.error()));
            if (*closed) break;
            auto item = parse_value();
            if (!item) return item;
            if (dropping_ == 0) element_stack_.push_back(std::move(*item));
        }
        --depth_;
        Value v(take_from(element_stack_, base));
        v.set_span(begin, here(i_++));
        return v;
    }

    Result parse_object() {
        if (!enter()) return std::unexpected(peek_error(ErrorKind::RecursionLimit));
        Position begin = here(i_++);
        const std::size_t base = member_stack_.size();
        for (bool first = true;; first = false) {
            auto closed = at_close(first, '}', ErrorKind::EofObject, ErrorKind::ExpectedObjectSeparator);
            if (!closed) return std::unexpected(std::move(closed.error()));
            if (*closed) break;
            if (s_[i_] != '"') return std::unexpected(peek_error(ErrorKind::KeyNotString));
            Member m;
            if (auto ok = parse_string(m.key); !ok) return std::unexpected(std::move(ok.error()));
            m.key_end = here(i_ - 1);
            if (!skip_space()) return std::unexpected(peek_error(ErrorKind::EofObject));
            if (s_[i_] != ':') return std::unexpected(peek_error(ErrorKind::ExpectedColon));
            ++i_;
            if (depth_ == 1 && sink_ && m.key == spread_key_ && skip_space() && s_[i_] == '[') {
                if (!spread_array()) return std::unexpected(error(ErrorKind::SpreadArray));
                m.value = Value::array();
                member_stack_.push_back(std::move(m));
                continue;
            }
            const bool drop =
                depth_ == 1 && !keep_.empty() && std::find(keep_.begin(), keep_.end(), m.key) == keep_.end();
            if (drop && fast_skip_) {
                if (!skip_dropped_value()) return std::unexpected(error(ErrorKind::SkippedMember));
                take_skipped_lines();
                continue;
            }
            dropping_ += drop ? 1 : 0;
            auto value = parse_value();
            dropping_ -= drop ? 1 : 0;
            if (!value) return value;
            if (dropping_ > 0 || drop) continue;
            m.value = std::move(*value);
            member_stack_.push_back(std::move(m));
        }
        --depth_;
        Value v(take_from(member_stack_, base));
        v.set_span(begin, here(i_++));
        return v;
    }

    // How a stretch of an array's elements ended: at the next stretch's first element (on the array's own
    // level), at the array's closing bracket, or neither (the text fails there, or the stretch's start was no
    // element of this array).
    enum class StretchEnd : std::uint8_t { Reached, Closed, Failed };

    // After an element's start on the array's level: elements and commas until `stop` (an element's start)
    // or the closing bracket, where i_ is left.
    StretchEnd skip_elements(std::size_t stop) {
        std::size_t passed = i_;
        for (;;) {
            if (!skip_value() || !skip_blank()) return StretchEnd::Failed;
            if (s_[i_] == ']') return StretchEnd::Closed;
            if (s_[i_] != ',') return StretchEnd::Failed;
            ++i_;
            if (!skip_blank() || s_[i_] == ']') return StretchEnd::Failed;
            if (i_ >= stop) return i_ == stop ? StretchEnd::Reached : StretchEnd::Failed;
            if (range_passed_ && *range_passed_ && i_ - passed >= progress_step_) {
                (*range_passed_)(passed, i_);
                passed = i_;
            }
        }
    }

    bool skip_dropped_value() {
        if (!skip_blank()) return false;
        const std::size_t threads = stretches_ ? stretches_->threads : 1;
        if (threads < 2 || s_[i_] != '[' || s_.size() - i_ < stretches_->from_bytes) return skip_value();
        return skip_array_in_stretches(threads);
    }

    // Line starts after a comma whose element begins as the array's first one does, at the same indentation,
    // near each of the equal stretches of the rest of the text: where the other threads start.
    std::vector<std::size_t> stretch_starts(std::size_t first, std::size_t threads) const {
        const std::size_t line = s_.rfind('\n', first);
        std::vector<std::size_t> starts;
        if (line == std::string_view::npos) return starts;
        const std::string_view indent = s_.substr(line + 1, first - line - 1);
        if (indent.find_first_not_of(" \t") != std::string_view::npos) return starts;
        // The line break, the indentation and the element's first byte.
        const std::string_view lead = s_.substr(line, first - line + 1);
        const std::size_t step = (s_.size() - first) / threads;
        for (std::size_t k = 1; k < threads; ++k) {
            std::size_t from = std::max(first + k * step, starts.empty() ? first + 1 : starts.back() + 1);
            const std::size_t limit = std::min(s_.size(), from + step / 2);
            for (;;) {
                const std::size_t at = s_.substr(0, limit).find(lead, from);
                if (at == std::string_view::npos || at >= limit) break;
                std::size_t before = at;
                while (before > first && (s_[before - 1] == ' ' || s_[before - 1] == '\r')) --before;
                if (before > first && s_[before - 1] == ',') {
                    starts.push_back(at + lead.size() - 1);
                    break;
                }
                from = at + 1;
            }
        }
        return starts;
    }

    // At the opening bracket of a large array: its stretches are checked at once, each by a parser of its
    // own; a stretch counts only from a start the stretch before it reached on the array's level.
    bool skip_array_in_stretches(std::size_t threads) {
        if (!enter()) return false;
        ++i_;
        if (!skip_blank()) return false;
        if (s_[i_] == ']') {
            --depth_;
            ++i_;
            return true;
        }
        const std::vector<std::size_t> starts = stretch_starts(i_, threads);
        struct Stretch {
            StretchEnd end = StretchEnd::Failed;
            std::size_t at = 0;
            std::size_t lines = 0;
            std::size_t last_line_start = 0;
        };
        std::vector<Stretch> stretches(starts.size());
        const std::size_t level = depth_;
        std::vector<std::thread> workers;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            try {
                workers.emplace_back([&, k] {
                    Parser p(s_, *options_, {}, true);
                    p.i_ = starts[k];
                    p.depth_ = level;
                    p.on_progress_ = nullptr;  // it releases all before it, which others still read
                    p.range_passed_ = &stretches_->on_range_passed;
                    const std::size_t stop = k + 1 < starts.size() ? starts[k + 1] : std::string_view::npos;
                    stretches[k] = {p.skip_elements(stop), p.i_, p.skipped_lines_, p.last_line_start_};
                });
            } catch (const std::system_error&) {
                break;  // the stretches left unchecked are checked here
            }
        }
        StretchEnd end = skip_elements(starts.empty() ? std::string_view::npos : starts.front());
        for (std::thread& w : workers) w.join();
        for (std::size_t k = 0; end == StretchEnd::Reached; ++k) {
            const Stretch& next = stretches[k];
            if (k >= workers.size() || next.end == StretchEnd::Failed) {
                end = skip_elements(std::string_view::npos);
                break;
            }
            end = next.end;
            i_ = next.at;
            skipped_lines_ += next.lines;
            if (next.lines > 0) last_line_start_ = next.last_line_start;
        }
        if (end != StretchEnd::Closed) return false;
        --depth_;
        ++i_;
        return true;
    }

    // After an element's start on the array's level: elements, each handed to the sink as stretch `stretch`,
    // and commas until `stop` (an element's start) or the closing bracket, where i_ is left. Failed also
    // when an element starts past `stop` (`passed` is then set): i_ is left at that element.
    StretchEnd take_elements(std::size_t stretch, std::size_t stop, bool& passed) {
        for (;;) {
            auto element = parse_value();
            if (!element || !(*sink_)(stretch, std::move(*element)) || !skip_space())
                return StretchEnd::Failed;
            if (s_[i_] == ']') return StretchEnd::Closed;
            if (s_[i_] != ',') return StretchEnd::Failed;
            ++i_;
            if (!skip_space() || s_[i_] == ']') return StretchEnd::Failed;
            if (i_ >= stop) {
                passed = i_ > stop;
                return passed ? StretchEnd::Failed : StretchEnd::Reached;
            }
        }
    }

    // At the opening bracket of the array to spread: its stretches are read at once, each by a parser of its
    // own, as skip_array_in_stretches checks them. Positions after it are not exact (a failure has no text).
    bool spread_array() {
        if (!enter()) return false;
        ++i_;
        if (!skip_space()) return false;
        if (s_[i_] == ']') {
            --depth_;
            ++i_;
            return true;
        }
        const std::size_t threads = std::max<std::size_t>(spread_->threads, 1);
        std::vector<std::size_t> starts;
        if (threads > 1 && s_.size() - i_ >= spread_->from_bytes) starts = stretch_starts(i_, threads);
        struct End {
            StretchEnd end = StretchEnd::Failed;
            std::size_t at = 0;
            bool passed = false;
        };
        std::vector<End> ends(starts.size() + 1);
        // Taken before this thread reads on and changes its own depth.
        const std::size_t level = depth_;
        std::vector<std::thread> workers;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            try {
                workers.emplace_back([&, k] {
                    Parser p(s_, *options_);
                    p.sink_ = sink_;
                    p.i_ = starts[k];
                    p.depth_ = level;
                    p.line_start_ = starts[k];
                    const std::size_t stop = k + 1 < starts.size() ? starts[k + 1] : std::string_view::npos;
                    End& end = ends[k + 1];
                    end.end = p.take_elements(k + 1, stop, end.passed);
                    end.at = p.i_;
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        ends[0].end =
            take_elements(0, starts.empty() ? std::string_view::npos : starts.front(), ends[0].passed);
        ends[0].at = i_;
        for (std::thread& w : workers) w.join();
        return join_stretches(ends, workers.size());
    }

    // The stretches' ends, in order: each must reach the next one's start. A stretch that went past it
    // (that start was no element of this array), or whose next one no thread read, keeps its elements and
    // goes on here to the end; the ones after the first that did not reach its next are dropped.
    template <class End>
    bool join_stretches(const std::vector<End>& ends, std::size_t started) {
        std::size_t k = 0;
        while (ends[k].end == StretchEnd::Reached && k < started) ++k;
        i_ = ends[k].at;
        line_start_ = i_;
        for (std::size_t later = k + 1; later < ends.size(); ++later) (*drop_)(later);
        StretchEnd end = ends[k].end;
        if (end == StretchEnd::Reached || ends[k].passed) {
            bool passed = false;
            end = take_elements(k, std::string_view::npos, passed);
        }
        if (end != StretchEnd::Closed) return false;
        --depth_;
        ++i_;
        return true;
    }

    std::string_view s_;
    std::size_t max_depth_;
    Elements element_stack_;
    Members member_stack_;
    std::string_view spread_key_;
    const ElementSink* sink_ = nullptr;
    const StretchDrop* drop_ = nullptr;
    const SpreadOptions* spread_ = nullptr;
    std::span<const std::string_view> keep_;
    bool fast_skip_ = false;
    const std::function<void(std::size_t)>* on_progress_ = nullptr;
    std::size_t progress_step_ = 1;
    std::size_t reported_ = 0;
    const ParseOptions* options_ = nullptr;
    const StretchOptions* stretches_ = nullptr;
    const std::function<void(std::size_t, std::size_t)>* range_passed_ = nullptr;
    std::size_t skipped_lines_ = 0;
    std::size_t last_line_start_ = 0;
    // Inside a member that is read but not kept: nothing below it is stored.
    std::size_t dropping_ = 0;
    std::size_t i_ = 0;
    std::size_t depth_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
};

}  // namespace

std::expected<Value, Error> parse(std::string_view text, const ParseOptions& options) {
    if (options.skip_bom && text.starts_with(kBom)) text.remove_prefix(kBom.size());
    return Parser(text, options).run();
}

std::expected<Value, Error> parse_keeping(std::string_view text, const ParseOptions& options,
                                          std::span<const std::string_view> keep,
                                          const StretchOptions& stretches) {
    if (options.skip_bom && text.starts_with(kBom)) text.remove_prefix(kBom.size());
    auto fast = Parser(text, options, keep, true, &stretches).run();
    if (fast) return fast;
    return Parser(text, options, keep).run();
}

std::optional<Value> parse_spread(std::string_view text, const ParseOptions& options, std::string_view key,
                                  const ElementSink& sink, const StretchDrop& drop,
                                  const SpreadOptions& spread) {
    if (options.skip_bom && text.starts_with(kBom)) text.remove_prefix(kBom.size());
    Parser parser(text, options);
    parser.spread_into(key, &sink, &drop, &spread);
    auto value = parser.run();
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace kzo::json
