#pragma once
// The connection settings form of one download (and of a site rule): its texts as the user edits them, how
// it is filled from a download's own request settings, and the check its OK runs. The check refuses header
// lines a request could not carry (a name outside the token characters, a value or User-Agent holding a
// control character, CR, LF and NUL among them), the headers the program sets itself, a connection count
// out of range and a proxy the connection layer would not take; the first problem found is the one told.
// Pure functions of their arguments, run on the window thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/item.hpp"

namespace kzo::app {

enum class ProxyMode : std::uint8_t { AsInOptions = 0, NoProxy = 1, ThisProxy = 2 };

// A refused header line, by its 1-based number (empty lines count); line 0 of BadCharacter is the
// User-Agent.
struct HeaderLineError {
    enum class Kind : std::uint8_t { WriteAsNameValue, BadName, BadCharacter, SetByProgram };
    Kind kind = Kind::WriteAsNameValue;
    std::size_t line = 0;
    std::string name;  // SetByProgram: as typed
    bool operator==(const HeaderLineError&) const = default;
};

// The translated text of a refused line.
std::string header_line_error_text(const HeaderLineError& error);

// A connection count outside 1 to `maximum`.
struct CountOutOfRange {
    std::uint32_t maximum = 0;
    bool operator==(const CountOutOfRange&) const = default;
};

// A refusal with nothing to name: a proxy that does not read, a proxy password without its user name, a
// proxy login holding a line break or tab; for a site rule a site that is no site or one another rule has.
enum class FormRefusal : std::uint8_t {
    ProxyAddress,
    ProxyUserMissing,
    ProxyLoginBreaks,
    SiteMissing,
    SiteTaken
};

// A problem of the form, kept as what failed until the window words it as it draws.
using ConnectionProblem = std::variant<HeaderLineError, CountOutOfRange, FormRefusal>;
// The translated text of any kind, in the interface language now.
std::string connection_problem_text(const ConnectionProblem& problem);

// The editable texts of the form.
struct ConnectionForm {
    std::string user_agent;
    std::string headers;  // one header a line
    std::string connections;
    std::string proxy;
    std::string proxy_user;
    std::string proxy_password;
    std::optional<ConnectionProblem> error;  // the refusal of the last OK, until an edit
    ProxyMode proxy_mode = ProxyMode::AsInOptions;
    // One download's form: the proxy login and the browser-like choice are neither offered nor checked.
    bool download_form = true;
    bool own_connections = false;
    bool browser_like = false;
    std::uint32_t max_connections = 32;
    bool operator==(const ConnectionForm&) const = default;
};

// What a form that passed its check gives.
struct CheckedConnectionSettings {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string proxy_user;
    std::string proxy_password;
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy;  // absent: as in Options; empty: no proxy
    bool own_connections = false;
    std::uint32_t connections = 0;
    bool browser_like = false;
    bool operator==(const CheckedConnectionSettings&) const = default;
};

// The check of OK, in order: header lines, connections (when ticked), proxy, User-Agent.
std::expected<CheckedConnectionSettings, ConnectionProblem> check_connection_fields(
    const ConnectionForm& form, std::uint32_t maximum);

// The form of a download's own settings: `default_count` shows when it has no count of its own.
ConnectionForm open_connection_form(const model::OwnRequest& own, std::uint32_t default_count,
                                    std::uint32_t maximum);

// A download's own settings taken from a checked form (its proxy login and browser-like choice aside).
model::OwnRequest own_request_from(const CheckedConnectionSettings& checked);

// "Name: value" lines joined by line feeds.
std::string headers_as_text(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace kzo::app
