#include "tools/streams/media_playlist.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "engine/net/failure.hpp"
#include "i18n/io_error_text.hpp"
#include "platform/runtime/overloaded.hpp"
#include "platform/text/decimal.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::optional<std::uint64_t> read_unsigned(std::string_view text) {
    return platform::plain_unsigned(platform::trim_ascii_whitespace(text));
}

// Pieces, sections and keys are fetched over HTTP only: a file or data address fails the list.
std::optional<net::Url> web_join(const net::Url& base, std::string_view reference) {
    auto url = net::Url::join(base, reference);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
    return url;
}

MediaPlaylistFailure refusal(FetchRefusal::Kind kind) {
    return playlist_failure::Refused{FetchRefusal{kind, {}}};
}
constexpr playlist_failure::NoPieces kNoPieces{};

struct CurrentKey {
    std::string address;
    std::optional<std::array<std::uint8_t, 16>> iv;
};

class Reader {
  public:
    Reader(const net::Url& base, const fetch::MediaPlaylist& extras) : base_(base), extras_(extras) {}

    std::optional<MediaPlaylistFailure> line(std::string_view line) {
        if (!line.starts_with('#')) return piece(line);
        if (line.starts_with("#EXT-X-MEDIA-SEQUENCE:")) {
            sequence_ = read_unsigned(line.substr(22)).value_or(0);
            valid_ = true;
        } else if (line.starts_with("#EXT-X-KEY:")) {
            return key(line.substr(11));
        } else if (line.starts_with("#EXT-X-MAP:")) {
            return section(line.substr(11));
        } else if (line.starts_with("#EXT-X-BYTERANGE:")) {
            if (auto range = parse_byterange(line.substr(17), offset_)) {
                pending_ = range;
                offset_ = range->start + range->length;
            }
        } else if (line.starts_with("#EXT-X-ENDLIST")) {
            ended_ = true;
        } else if (line.starts_with("#EXT-X-STREAM-INF")) {
            return kNoPieces;
        }
        return std::nullopt;
    }

    bool ended() const { return ended_; }
    std::vector<Piece>& pieces() { return pieces_; }

  private:
    std::optional<MediaPlaylistFailure> add(std::string address, std::optional<ByteRange> range,
                                            bool advance) {
        if (!valid_) return kNoPieces;
        Piece piece;
        piece.address = std::move(address);
        piece.range = range;
        piece.media_sequence = sequence_;
        if (key_) piece.key = PieceKey{key_->address, key_->iv.value_or(sequence_iv(sequence_))};
        pieces_.push_back(std::move(piece));
        if (!advance) return std::nullopt;
        if (sequence_ == kMax) {
            valid_ = false;
        } else {
            ++sequence_;
        }
        return std::nullopt;
    }

    std::optional<MediaPlaylistFailure> piece(std::string_view line) {
        const auto url = web_join(base_, line);
        if (!url) return kNoPieces;
        return add(append_query(url->serialize(), extras_.segment_query),
                   std::exchange(pending_, std::nullopt), true);
    }

    std::optional<MediaPlaylistFailure> key(std::string_view rest) {
        const auto attributes = parse_attributes(rest);
        const auto method = attributes.find("METHOD");
        if (method == attributes.end()) return refusal(FetchRefusal::Kind::Protected);
        if (method->second == "NONE") {
            key_.reset();
            return std::nullopt;
        }
        if (method->second != "AES-128") return refusal(FetchRefusal::Kind::Protected);
        const auto uri = attributes.find("URI");
        const auto url = uri == attributes.end() ? std::nullopt : web_join(base_, uri->second);
        if (!url) return kNoPieces;
        CurrentKey next{append_query(url->serialize(), extras_.key_query), std::nullopt};
        if (const auto iv = attributes.find("IV"); iv != attributes.end()) {
            next.iv = parse_iv(iv->second);
            if (!next.iv) return playlist_failure::MalformedIv{};
        }
        key_ = std::move(next);
        return std::nullopt;
    }

    std::optional<MediaPlaylistFailure> section(std::string_view rest) {
        const auto attributes = parse_attributes(rest);
        const auto uri = attributes.find("URI");
        const auto url = uri == attributes.end() ? std::nullopt : web_join(base_, uri->second);
        if (!url) return kNoPieces;
        std::optional<ByteRange> range;
        if (const auto r = attributes.find("BYTERANGE"); r != attributes.end())
            range = parse_byterange(r->second, 0);
        return add(append_query(url->serialize(), extras_.segment_query), range, false);
    }

    const net::Url& base_;
    const fetch::MediaPlaylist& extras_;
    std::vector<Piece> pieces_;
    std::uint64_t sequence_ = 0;
    bool valid_ = true;
    std::optional<ByteRange> pending_;
    std::uint64_t offset_ = 0;
    std::optional<CurrentKey> key_;
    bool ended_ = false;
};

}  // namespace

engine::RunError media_playlist_failure_error(const MediaPlaylistFailure& failure) {
    using namespace playlist_failure;
    using engine::RunError;
    using Message = RunError::Message;
    const auto of_fetch = [](RunError reason) {
        return RunError::within(Message{"the playlist: {problem}", {}}, "problem", std::move(reason));
    };
    const auto failure_row = [](std::string_view source,
                                std::vector<std::pair<std::string, std::string>> values) {
        return RunError(Message{source, std::move(values), i18n::kFailureContext});
    };
    return std::visit(
        platform::Overloaded{
            [](const Refused& e) {
                return RunError(
                    Message{fetch_refusal_source(e.refusal.kind), {{"protocol", e.refusal.protocol}}});
            },
            [](const NoPieces&) {
                return RunError(Message{"the playlist lists no pieces", {}});
            },
            [](const MalformedIv&) {
                return RunError(Message{"the playlist gives a key a malformed IV", {}});
            },
            [](const NotInPieces&) {
                return RunError(Message{"not a stream in pieces", {}});
            },
            [&](const Fetch& e) { return of_fetch(e.failure); },
            [&](const Answered& e) {
                return of_fetch(
                    failure_row("the server answered {status}", {{"status", net::status_text(e.status)}}));
            },
            [&](const RedirectNowhere&) {
                return of_fetch(Message{"a redirect that leads nowhere", {}});
            },
            [&](const TooManyRedirects&) { return of_fetch(failure_row("too many redirects", {})); },
            [&](const TooLong&) {
                return of_fetch(Message{"the answer is too long for a playlist", {}});
            },
            [&](const NotWebAddress&) {
                return of_fetch(Message{"not a web address", {}});
            },
        },
        failure);
}

std::string media_playlist_failure_text(const MediaPlaylistFailure& failure) {
    return engine::run_error_log_text(media_playlist_failure_error(failure));
}

std::optional<FetchRefusal> playlist_refusal(const MediaPlaylistFailure& failure) {
    const auto* refused = std::get_if<playlist_failure::Refused>(&failure);
    if (!refused) return std::nullopt;
    return refused->refusal;
}

std::expected<std::vector<Piece>, MediaPlaylistFailure> read_media_playlist(
    std::string_view text, const net::Url& base, const fetch::MediaPlaylist& extras) {
    const std::string decoded = platform::lossy_utf8(text);
    Reader reader(base, extras);
    std::string_view rest = decoded;
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = platform::trim_unicode_space(rest.substr(0, feed));
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
        if (line.empty()) continue;
        if (auto failed = reader.line(line)) return std::unexpected(std::move(*failed));
    }
    if (!reader.ended()) return std::unexpected(refusal(FetchRefusal::Kind::Live));
    if (reader.pieces().empty()) return std::unexpected(kNoPieces);
    return std::move(reader.pieces());
}

std::map<std::string, std::string> parse_attributes(std::string_view text) {
    std::map<std::string, std::string> attributes;
    text = platform::trim_ascii_whitespace(text);
    while (!text.empty()) {
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) break;
        const std::string name =
            platform::to_ascii_upper(platform::trim_ascii_whitespace(text.substr(0, equals)));
        std::string_view rest = text.substr(equals + 1);
        std::string_view value;
        if (rest.starts_with('"')) {
            const std::size_t close = rest.find('"', 1);
            if (close == std::string_view::npos) {
                value = rest.substr(1);
                rest = {};
            } else {
                value = rest.substr(1, close - 1);
                rest.remove_prefix(close + 1);
                while (!rest.empty() && (rest.front() == ',' || rest.front() == ' ' || rest.front() == '\t'))
                    rest.remove_prefix(1);
            }
        } else {
            const std::size_t comma = rest.find(',');
            value = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view()
                                                   : platform::trim_ascii_whitespace(rest.substr(comma + 1));
        }
        attributes[name] = std::string(platform::trim_ascii_whitespace(value));
        text = rest;
    }
    return attributes;
}

std::optional<ByteRange> parse_byterange(std::string_view text, std::uint64_t default_offset) {
    text = platform::trim_ascii_whitespace(text);
    const std::size_t at = text.find('@');
    const auto length = read_unsigned(text.substr(0, at));
    const auto offset =
        at == std::string_view::npos ? std::optional(default_offset) : read_unsigned(text.substr(at + 1));
    if (!length || !offset) return std::nullopt;
    if (kMax - *offset < std::max<std::uint64_t>(*length, 1)) return std::nullopt;
    return ByteRange{*offset, *length};
}

std::string append_query(const std::string& address, const std::optional<std::string>& extra) {
    if (!extra || extra->empty()) return address;
    const std::size_t hash = address.find('#');
    const std::string body = address.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : address.substr(hash);
    const std::size_t question = body.find('?');
    if (question != std::string::npos && question + 1 < body.size()) return body + "&" + *extra + fragment;
    const std::string head = question == std::string::npos ? body : body.substr(0, question);
    return head + "?" + *extra + fragment;
}

std::array<std::uint8_t, 16> sequence_iv(std::uint64_t sequence) {
    std::array<std::uint8_t, 16> iv{};
    for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    return iv;
}

std::optional<std::array<std::uint8_t, 16>> parse_iv(std::string_view text) {
    if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
    const std::string_view digits = text.substr(2);
    if (digits.empty() || digits.size() > 32) return std::nullopt;
    const std::string padded = std::string(32 - digits.size(), '0') + std::string(digits);
    std::array<std::uint8_t, 16> iv{};
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = platform::hex_digit_value(padded[2 * i]);
        const int low = platform::hex_digit_value(padded[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        iv[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return iv;
}

}  // namespace kzo::tools
