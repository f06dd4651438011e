/*
 * Turns the connection form's typed texts into checked settings, fills the form from a download's
 * stored settings, and words the refusals. The check runs in stages over one result: header lines,
 * then the connection count, the proxy and the User-Agent, and the first stage to fail ends it. A
 * problem stays an untranslated value until connection_problem_text looks up its wording. An
 * absent proxy and an empty one mean different things throughout, so both directions of the
 * conversion have to keep them apart.
 */
#include "app/core/view/commands/connection_fields.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "engine/net/addresses/typed_proxy.hpp"
#include "engine/net/http/header_fields.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

using Kind = HeaderLineError::Kind;

// Covers the C0 range, DEL and the C1 range U+0080 to U+009F. It needs decoded code points, since
// bytes 0x80 to 0x9F also occur inside ordinary UTF-8 sequences.
bool control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Every character well formed and no control character (a tab only where `tab_ok`).
bool clean_text(std::string_view text, bool tab_ok) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = platform::decode_utf8(text, i, cp);
        // A length of 0 marks text that does not decode; returning here also keeps the loop from
        // standing still on it.
        if (n == 0) return false;
        if (control(cp) && !(tab_ok && cp == '\t')) return false;
        i += n;
    }
    return true;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

std::expected<Headers, HeaderLineError> check_header_lines(std::string_view text) {
    Headers out;
    std::size_t number = 0;
    std::size_t start = 0;
    // The bound includes size() so that the last line is read with or without a line feed after
    // it. For "A: 1\n" (5 bytes) the first pass ends at 4 and sets start to 5; the second sees an
    // empty line and sets start to 6, which ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Counted before blank lines are skipped, so the number told matches the row in the edit
        // box.
        ++number;
        const std::string_view line = platform::trim_unicode_space(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        // Only the first colon splits the line: "X-Time: 10:30" gives the name X-Time and the
        // value 10:30.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::unexpected(HeaderLineError{Kind::WriteAsNameValue, number, {}});
        const std::string_view name = platform::trim_unicode_space(line.substr(0, colon));
        const std::string_view value = platform::trim_unicode_space(line.substr(colon + 1));
        if (!net::valid_header_name(name)) return std::unexpected(HeaderLineError{Kind::BadName, number, {}});
        // An empty value passes. This test comes before the reserved one, so a reserved header
        // with a bad value is told as BadCharacter.
        if (!clean_text(value, true)) return std::unexpected(HeaderLineError{Kind::BadCharacter, number, {}});
        if (net::is_reserved_header(name))
            return std::unexpected(HeaderLineError{Kind::SetByProgram, number, std::string(name)});
        // Repeated names are kept as separate entries, in typed order.
        out.emplace_back(std::string(name), std::string(value));
    }
    return out;
}

// An optional "+" and decimal digits fitting 32 bits.
std::optional<std::uint32_t> read_count(std::string_view text) {
    // std::from_chars takes no plus sign itself, so one is removed here; "++8" still fails.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow sets ec, and trailing characters leave end short of the text: "8x" stops at the x
    // and is refused.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The proxy part of the check: the settings' proxy, and the login of a site rule.
std::optional<FormRefusal> check_proxy(const ConnectionForm& form, CheckedConnectionSettings& out) {
    switch (form.proxy_mode) {
        case ProxyMode::AsInOptions:
            return std::nullopt;
        case ProxyMode::NoProxy:
            // An engaged but empty string says "no proxy"; leaving the optional unset would mean
            // the proxy of Options.
            out.proxy = std::string();
            return std::nullopt;
        case ProxyMode::ThisProxy:
            break;
    }
    const std::string_view typed = platform::trim_unicode_space(form.proxy);
    if (!net::parse_proxy_url(typed)) return FormRefusal::ProxyAddress;
    // The typed text is stored, not the parsed form, so the user sees the same spelling when the
    // form opens again.
    out.proxy = std::string(typed);
    if (form.download_form) return std::nullopt;
    const std::string_view user = platform::trim_unicode_space(form.proxy_user);
    // The password is not trimmed, so one made only of spaces still needs a user name.
    if (user.empty() && !form.proxy_password.empty()) return FormRefusal::ProxyUserMissing;
    if (!clean_text(user, false) || !clean_text(form.proxy_password, false))
        return FormRefusal::ProxyLoginBreaks;
    if (!user.empty()) {
        out.proxy_user = std::string(user);
        out.proxy_password = form.proxy_password;
    }
    return std::nullopt;
}

// The source text of a refusal, translated as it is worded.
std::string_view refusal_source(FormRefusal refusal) {
    switch (refusal) {
        case FormRefusal::ProxyAddress:
            return "Type the proxy as host:port, http://host:port or socks5://host:port";
        case FormRefusal::ProxyUserMissing:
            return "Type the proxy's user name too, or leave its password empty";
        case FormRefusal::ProxyLoginBreaks:
            return "The proxy's user name and password can't hold line breaks or tabs";
        case FormRefusal::SiteMissing:
            return "Type a site, such as example.com or *.example.com";
        case FormRefusal::SiteTaken:
            return "Another rule is for this site already: change that one";
    }
    return {};
}

}  // namespace

std::string header_line_error_text(const HeaderLineError& error) {
    const std::string line = std::to_string(error.line);
    switch (error.kind) {
        case Kind::WriteAsNameValue:
            return i18n::format_named(i18n::translate("Line {line}: write a header as Name: value"),
                                      {{"line", line}});
        case Kind::BadName:
            return i18n::format_named(
                i18n::translate("Line {line}: a header's name has letters, digits and dashes only"),
                {{"line", line}});
        case Kind::BadCharacter:
            if (error.line == 0)
                return std::string(i18n::translate("The User-Agent has a character a header can't hold"));
            return i18n::format_named(
                i18n::translate("Line {line}: the value has a character a header can't hold"),
                {{"line", line}});
        case Kind::SetByProgram:
            return i18n::format_named(
                i18n::translate("Line {line}: Kivo Download Manager sets {name} itself"),
                {{"line", line}, {"name", error.name}});
    }
    return {};
}

std::string connection_problem_text(const ConnectionProblem& problem) {
    if (const auto* line = std::get_if<HeaderLineError>(&problem)) return header_line_error_text(*line);
    if (const auto* count = std::get_if<CountOutOfRange>(&problem))
        return i18n::format_named(i18n::translate("The number of connections must be from 1 to {max}"),
                                  {{"max", i18n::format_count(count->maximum)}});
    // std::get throws on another alternative, so a type added to ConnectionProblem needs its own
    // branch above.
    return std::string(i18n::translate(refusal_source(std::get<FormRefusal>(problem))));
}

std::expected<CheckedConnectionSettings, ConnectionProblem> check_connection_fields(
    const ConnectionForm& form, std::uint32_t maximum) {
    CheckedConnectionSettings out;
    auto headers = check_header_lines(form.headers);
    if (!headers) return std::unexpected(headers.error());
    out.headers = std::move(*headers);
    if (form.own_connections) {
        const auto count = read_count(platform::trim_unicode_space(form.connections));
        // Empty or unreadable text gets the same refusal as a number out of range. With a maximum
        // of 32, "0", "33" and "abc" all fail.
        if (!count || *count < 1 || *count > maximum) return std::unexpected(CountOutOfRange{maximum});
        out.own_connections = true;
        out.connections = *count;
    }
    if (auto problem = check_proxy(form, out)) return std::unexpected(*problem);
    const std::string_view agent = platform::trim_unicode_space(form.user_agent);
    if (!clean_text(agent, false)) return std::unexpected(HeaderLineError{Kind::BadCharacter, 0, {}});
    // A blank User-Agent leaves the optional unset rather than storing an empty string.
    if (!agent.empty()) out.user_agent = std::string(agent);
    out.browser_like = !form.download_form && form.browser_like;
    return out;
}

ConnectionForm open_connection_form(const model::OwnRequest& own, std::uint32_t default_count,
                                    std::uint32_t maximum) {
    ConnectionForm form;
    form.user_agent = own.user_agent.value_or(std::string());
    form.headers = headers_as_text(own.headers);
    // The default count is shown even without an own one, while own_connections stays false; the
    // check then ignores this text.
    form.connections = std::to_string(own.connections.value_or(default_count));
    if (own.proxy) {
        // Mirrors check_proxy: absent keeps AsInOptions, empty is NoProxy, other text is
        // ThisProxy.
        form.proxy_mode = own.proxy->empty() ? ProxyMode::NoProxy : ProxyMode::ThisProxy;
        form.proxy = *own.proxy;
    }
    form.download_form = true;
    form.own_connections = own.connections.has_value();
    form.max_connections = maximum;
    return form;
}

model::OwnRequest own_request_from(const CheckedConnectionSettings& checked) {
    model::OwnRequest own;
    own.user_agent = checked.user_agent;
    own.headers = checked.headers;
    own.proxy = checked.proxy;
    // Without an own count, checked.connections is 0 and must not be stored as if chosen.
    if (checked.own_connections) own.connections = checked.connections;
    return own;
}

std::string headers_as_text(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string out;
    for (const auto& [name, value] : headers) {
        // The line feed goes before each header but the first, so the text has no blank last row
        // and check_header_lines can read it back.
        if (!out.empty()) out += '\n';
        out += name;
        out += ": ";
        out += value;
    }
    return out;
}

}  // namespace kzo::app
