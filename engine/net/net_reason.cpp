/*
 * Words a NetReason as a sentence, in English for the log and in the interface language for the
 * user. Both public functions go through `worded` and differ only in the function that turns a
 * source text into its wording. The kind's number is the index into the sentence table, so a new
 * kind needs its sentence at the same position; a table that is one short still compiles and
 * leaves the last sentence empty.
 */
#include "engine/net/net_reason.hpp"

#include <array>
#include <utility>

#include "engine/net/addresses/local_address.hpp"
#include "engine/net/error_texts.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::net {

namespace {

// Each kind's sentence, in the order of the kinds: the log's English and the catalogue's source alike.
constexpr std::array<std::string_view, kNetReasonKinds> kSentences = {
    "too many redirects",
    "the address can't be read",
    kLocalAddressRefused,
    "not an FTP address: {scheme}",
    "the address has no server",
    "the folder's name holds a line break",
    "no data for the read time-out",
    "the FTP server did not reply in time",
    "the server closed the control connection",
    "the control connection is closed",
    "the FTP server did not take the command in time",
    "the TLS handshake took too long",
    "TLS handshake failed",
    "looking up {host} took too long",
    "no address for {host}",
    "no address",
    "connecting took too long",
    "the SOCKS proxy did not answer in time",
    "cannot listen for the data connection: {error}",
    "the server did not open the data connection",
    "a data connection came from another host",
    "no runtime for the FTP client",
    "the SOCKS proxy connection failed: {error}",
    "the SOCKS proxy closed the connection: {error}",
    "SOCKS 4 cannot reach IPv6 addresses",
    "SOCKS 4 needs an IPv4 address",
    "the SOCKS proxy refused the connection (code {code})",
    "the proxy does not speak SOCKS 5",
    "the SOCKS login is too long",
    "the SOCKS proxy refused the login",
    "the SOCKS proxy accepts none of our sign-in methods",
    "the server name is too long for SOCKS",
    "the SOCKS proxy refused the connection: {reason}",
    "the SOCKS proxy's answer can't be read",
    "the server's reply line is too long",
    "the server's reply can't be read",
    "the server's reply is too long",
    "the passive reply can't be read",
    "the folder's listing is too long",
    "cannot start a request",
    "the server sent no answer",
    "the answer is larger than expected",
};

// A SOCKS 5 proxy's answer codes 1 to 8; another code is named by its number.
constexpr std::array<std::string_view, 8> kSocks5Answers = {
    "general failure",       "not allowed by the proxy's rules",
    "network unreachable",   "host unreachable",
    "connection refused",    "TTL expired",
    "command not supported", "address type not supported",
};

using Wording = std::string_view (*)(std::string_view source);

// Fills in whichever placeholders the kind's sentence has; the values it doesn't name go unused.
// The kind must be one of the enum's, since the index isn't checked.
std::string worded(const NetReason& reason, std::string_view words, Wording word) {
    const std::string code = std::to_string(reason.code);
    std::string answer;
    if (reason.kind == NetReasonKind::Socks5Refused) {
        // Codes start at 1 and the table at 0: code 5 reads entry 4, "connection refused". Code 0
        // must be caught before the subtraction, which would wrap; 0 and 9 become "code 0" and
        // "code 9".
        answer = reason.code >= 1 && reason.code <= kSocks5Answers.size()
                     ? std::string(word(kSocks5Answers[reason.code - 1]))
                     : i18n::format_named(word("code {code}"), {{"code", code}});
    }
    // The sentence is worded before its placeholders are filled, so the catalogue is asked for "no
    // address for {host}" and never for a text holding a real host. `answer` is already worded by
    // the same function, so both parts share one language.
    return i18n::format_named(word(kSentences[static_cast<std::size_t>(reason.kind)]),
                              {{"scheme", reason.subject},
                               {"host", reason.subject},
                               {"code", code},
                               {"error", words},
                               {"reason", answer}});
}

}  // namespace

std::string net_reason_log_text(const NetReason& reason, std::string_view words) {
    return worded(reason, words, [](std::string_view source) { return source; });
}

// The SOCKS answers and "code {code}" are looked up in the same context as the sentences. The
// language is read at each look-up, so a change shows from the next call.
std::string net_reason_user_text(const NetReason& reason, std::string_view words) {
    return worded(reason, words, [](std::string_view source) {
        return i18n::translate_with_context(i18n::language_index(), kFailureContext, source);
    });
}

}  // namespace kzo::net
