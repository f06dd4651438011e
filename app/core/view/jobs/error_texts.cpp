/*
 * Turns a structured install error into a translated problem sentence and, for some failures, a
 * sentence of advice. `install_error_text` tries three wordings in turn: a builds list's own, a
 * network failure's with its host or proxy, and last the plain one for the error's kind. An
 * unavailable list wraps the error that caused it, so the text and the network look-up both
 * recurse into that inner error. `install_error_message` joins problem and advice, and both must
 * get the same proxy to agree. The functions share no state; everything comes from the arguments
 * and the current translation.
 */
#include "app/core/view/jobs/error_texts.hpp"

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/json_error_text.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/error_texts.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

using tools::BuildsListKind;
using tools::InstallError;
using tools::InstallKind;
using NC = net::NetworkClass;

std::string tr(std::string_view text) {
    return std::string(i18n::translate(text));
}

// Wraps the text in a left-to-right isolate (U+2066 to U+2069), so a host or number keeps its
// order inside a right-to-left sentence. The closing mark is needed to end the isolate before the
// words that follow.
std::string ltr(std::string_view text) {
    return "\u2066" + std::string(text) + "\u2069";
}

// The pattern is translated before the values go in, so the look-up sees the fixed English text
// with its placeholders.
std::string fill(std::string_view pattern, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(i18n::translate(pattern), values);
}

// The error behind an unavailable list, or null for anything else. The pointer leads into `error`,
// so it is good only as long as that error lives.
const InstallError* list_inner(const InstallError& error) {
    if ((error.kind == InstallKind::FfmpegList || error.kind == InstallKind::MesaList) && error.list &&
        error.list->kind == BuildsListKind::Unavailable && error.list->inner)
        return error.list->inner.get();
    return nullptr;
}

// The client failure's innermost cause in plain words (without outside words, the client's own reason in the
// interface language): without the system's error number and the closing full stops; none when empty or when
// it names an address (which may carry a login).
std::optional<std::string> client_cause(const InstallError& e) {
    const net::fail::Http* http = e.error ? e.error->get<net::fail::Http>() : nullptr;
    if (!http || !http->error) return std::nullopt;
    const net::HttpError& failed = *http->error;
    if (failed.causes.empty() && !failed.lookup && !failed.reason) return std::nullopt;
    // A failed look-up wins over the chain of causes, whose last entry is the innermost. `reason`
    // can be read in the last branch because the check above has already returned when all three
    // are missing.
    std::string cause = failed.lookup            ? net::lookup_failure_text(*failed.lookup)
                        : !failed.causes.empty() ? failed.causes.back()
                                                 : net::net_reason_user_text(*failed.reason);
    // "Connection refused (os error 111)" becomes "Connection refused". The number goes only when
    // its bracket closes the text, so words after it are not cut off.
    if (const auto at = cause.find(" (os error "); at != std::string::npos && cause.ends_with(")"))
        cause.resize(at);
    while (cause.ends_with(".")) cause.pop_back();
    if (cause.empty() || cause.find("://") != std::string::npos) return std::nullopt;
    return cause;
}

std::string net_text(const NetFailure& f, const std::optional<std::string>& proxy, const InstallError& e) {
    const std::string host = ltr(f.host);
    // Compares the enumerator's number, so the order of `NetworkClass` decides which failures are
    // put down to the proxy. `install_error_advice` makes the same test; the two have to change
    // together, or problem and advice would disagree.
    if (static_cast<int>(f.kind) < 5 && proxy)
        return fill("could not connect through the proxy {proxy}", {{"proxy", ltr(*proxy)}});
    switch (f.kind) {
        case NC::NameNotFound:
            return fill("{host} could not be found: no connection, or a network that blocks it",
                        {{"host", host}});
        case NC::Refused:
            return fill("{host} refused the connection: a firewall, or a network that blocks it",
                        {{"host", host}});
        case NC::Cut:
            return fill("the connection to {host} was cut: a firewall, or a network that blocks it",
                        {{"host", host}});
        case NC::Unreachable:
            return fill("{host} could not be reached: check the connection", {{"host", host}});
        case NC::TimedOut:
            return fill("{host} did not answer in time", {{"host", host}});
        case NC::SecureFailed:
            return fill(
                "the secure connection to {host} failed: an antivirus's web filter or a proxy may be "
                "reading HTTPS",
                {{"host", host}});
        case NC::Status:
            // These two statuses are worded as a temporary refusal, and the advice for them says
            // to wait an hour. Another one, such as 404, is only reported as the answer.
            if (f.status == 403 || f.status == 429)
                return fill(
                    "{host} refused the request ({status}): too many requests from your network for now",
                    {{"host", host}, {"status", ltr(std::to_string(f.status))}});
            return fill("{host} answered {status}",
                        {{"host", host}, {"status", ltr(std::to_string(f.status))}});
        case NC::CutShort:
            return fill("the download from {host} was cut short", {{"host", host}});
        case NC::Other:
            break;
    }
    if (std::optional<std::string> cause = client_cause(e))
        return fill("could not reach {host} ({cause})", {{"host", host}, {"cause", *cause}});
    return fill("could not reach {host}", {{"host", host}});
}

// A reader's refusal as shown: the JSON reader's sentence, or the reader's own, in the interface language.
std::string refusal_text(const tools::ReadRefusal& refusal) {
    if (refusal.json) return engine::json_error_text(*refusal.json);
    return engine::run_error_text(engine::RunError(refusal.said));
}

// What an Unreadable list's text names, as shown.
std::string list_detail_text(const tools::BuildsListError& list) {
    return list.refusal ? refusal_text(*list.refusal) : list.text;
}

// Needs `e.list` to be set, which `install_error_text` checks first. Each sentence is written out
// twice, for ffmpeg and for the renderers, so that each is translated whole.
std::string list_text(const InstallError& e, const std::optional<std::string>& proxy) {
    const bool ffmpeg = e.kind == InstallKind::FfmpegList;
    const tools::BuildsListError& l = *e.list;
    switch (l.kind) {
        case BuildsListKind::Unavailable: {
            // Goes back through `install_error_text` with the same proxy, so a list that failed to
            // download names the host or proxy inside the list's sentence.
            const std::string inner = l.inner ? install_error_text(*l.inner, proxy) : std::string();
            return ffmpeg ? fill("KZO's list of checked ffmpeg builds could not be downloaded: {error}",
                                 {{"error", inner}})
                          : fill("KZO's list of checked software renderers could not be downloaded: {error}",
                                 {{"error", inner}});
        }
        case BuildsListKind::Unsigned:
            return ffmpeg
                       ? tr("KZO's list of checked ffmpeg builds isn't signed by KZO's key, so ffmpeg wasn't "
                            "installed")
                       : tr("KZO's list of checked software renderers isn't signed by KZO's key, so nothing "
                            "was installed");
        case BuildsListKind::Older:
            return ffmpeg
                       ? tr("KZO's list of checked ffmpeg builds is older than one already used, so ffmpeg "
                            "wasn't installed")
                       : tr("KZO's list of checked software renderers is older than one already used, so "
                            "nothing was installed");
        case BuildsListKind::Unreadable:
            return ffmpeg ? fill("KZO's list of checked ffmpeg builds can't be read ({detail})",
                                 {{"detail", list_detail_text(l)}})
                          : fill("KZO's list of checked software renderers can't be read ({detail})",
                                 {{"detail", list_detail_text(l)}});
        case BuildsListKind::NoBuild:
            return ffmpeg ? tr("KZO's list of checked ffmpeg builds has none for this computer")
                          : tr("KZO's list of checked software renderers has none for this computer");
        case BuildsListKind::NotListed:
            break;
    }
    // Reached for `NotListed`, which leaves the switch by its break.
    return ffmpeg
               ? tr("the downloaded ffmpeg isn't the build KZO's list of checked builds names, so it wasn't "
                    "installed")
               : tr("the downloaded software renderer isn't the build KZO's list of checked builds names, so "
                    "it wasn't installed");
}

// A small fetch's failure; its English is the log's. The addresses are not isolated: they stay as typed.
std::string fetch_fault_text(const InstallError& e) {
    // Needs `e.fetch` to be set. Only a `Failed` fetch has its cause in `e.error`; the other kinds
    // are worded from the fault alone.
    const tools::FetchFault& f = *e.fetch;
    if (f.kind != tools::FetchFaultKind::Failed)
        return engine::run_error_text(engine::RunError(tools::fetch_refusal_message(f)));
    std::string failure = e.error ? engine::failure_text(*e.error) : std::string();
    if (f.address.empty()) return failure;
    return fill("{address}: {error}", {{"address", f.address}, {"error", std::move(failure)}});
}

// What the failure names, in the interface language: the program's own words translated, a reader's refusal
// after the file it names, else as given.
std::string subject_text(const InstallError& e) {
    // A refusal comes first, then the program's own words, and `text` is the last resort.
    if (e.refusal) return tools::named_file(e.text) + refusal_text(*e.refusal);
    return e.what ? engine::run_error_text(engine::RunError(*e.what)) : e.text;
}

// What an Io failure names: the system's failure, the writer's refusal or the program's own sentence.
std::string io_subject_text(const InstallError& e) {
    if (e.io_error) return i18n::io_error_text(*e.io_error);
    // Taken before `subject_text`, which would put the file's name in front of the refusal.
    if (e.refusal) return refusal_text(*e.refusal);
    return subject_text(e);
}

// Words an error by its kind alone, without naming a proxy or explaining the network. It is the
// last resort of `install_error_text` and the whole of `install_error_words`.
std::string variant_text(const InstallError& e) {
    switch (e.kind) {
        case InstallKind::Http:
            return e.fetch ? fetch_fault_text(e) : e.text;
        case InstallKind::Io:
            return fill("its files could not be written: {error}", {{"error", io_subject_text(e)}});
        case InstallKind::BadSignature:
            return tr("the release's checksum list is not signed by its publisher's key");
        case InstallKind::BadChecksum:
            return tr("the downloaded program doesn't match its signed checksum");
        case InstallKind::Missing:
            return fill("the release has no {what}", {{"what", ltr(subject_text(e))}});
        case InstallKind::BadRelease:
            return fill("its release information is not as expected: {detail}",
                        {{"detail", subject_text(e)}});
        case InstallKind::NotTheProgram:
            return fill("this program isn't {name}", {{"name", subject_text(e)}});
        case InstallKind::TooOld:
            return fill("{name} {version} is too old: KZO needs {oldest} or newer",
                        {{"name", e.text}, {"version", e.version}, {"oldest", e.oldest}});
        case InstallKind::Download:
            return e.error ? engine::failure_text(*e.error) : e.text;
        case InstallKind::Adapter:
            return e.error ? engine::failure_text(*e.error) : e.text;
        case InstallKind::Busy:
            return fill("{name} is being downloaded already: try again in a moment", {{"name", e.text}});
        case InstallKind::Absent:
            return fill("there is no {what}", {{"what", subject_text(e)}});
        case InstallKind::FfmpegList:
        case InstallKind::MesaList:
            break;
    }
    // The two list kinds end here: from `install_error_text` only when they carry no list, from
    // `install_error_words` in either case.
    return tools::fmt_install_error(e);
}

// A menu or page label without its trailing full stops and ellipses.
std::string label(std::string_view text) {
    // Translates first and strips afterwards, as a translation may end in three full stops or in
    // one ellipsis character. "Helpers..." becomes "Helpers". The ellipsis takes three bytes in
    // UTF-8, hence the cut by 3, and the loop also clears a mix of both.
    std::string out = tr(text);
    for (;;) {
        if (out.ends_with("."))
            out.pop_back();
        else if (out.ends_with("\u2026"))
            out.resize(out.size() - 3);
        else
            return out;
    }
}

}  // namespace

namespace {

// The host a failed fetch asked: the one it kept, else the one of the address it names.
std::string fetch_host(const tools::FetchFault& fault) {
    // An address that does not parse gives an empty host, which `install_network_failure` takes as
    // no network failure.
    if (!fault.host.empty()) return fault.host;
    const std::optional<net::Url> url = net::Url::parse(fault.address);
    return url ? std::string(url->host()) : std::string();
}

std::optional<NetFailure> download_network_failure(const engine::DownloadFailure& d, std::string host) {
    // Picks out the failures that may come from the network; `classify_network_failure` then
    // decides the class. Failures of other types are turned away before that call.
    const bool network = d.get<net::fail::Http>() || d.get<net::fail::Status>() ||
                         d.get<net::fail::Throttled>() || d.get<engine::fail::BotCheck>() ||
                         d.get<net::fail::ShortBody>() || d.get<net::fail::Net>() ||
                         d.get<net::fail::Certificate>() || d.get<engine::fail::Io>();
    if (!network) return std::nullopt;
    const net::NetworkFailure f = engine::classify_network_failure(d);
    // A file the download could not write is the disk's trouble, not the network's.
    if (d.get<engine::fail::Io>() && f.kind == NC::Other) return std::nullopt;
    return NetFailure{std::move(host), f.kind, f.status};
}

}  // namespace

// Follows an unavailable list down to its cause, so the host returned is the one whose fetch
// failed. For a `Download` error the host is taken from `error.text`.
std::optional<NetFailure> install_network_failure(const InstallError& error) {
    if (const InstallError* inner = list_inner(error)) return install_network_failure(*inner);
    if (error.kind == InstallKind::Download && error.error)
        return download_network_failure(*error.error, error.text);
    // A release page or list that gave no answer, or answered 400 or more, names its host as a download does.
    if (error.kind != InstallKind::Http || !error.fetch) return std::nullopt;
    const tools::FetchFault& fault = *error.fetch;
    std::string host = fetch_host(fault);
    if (host.empty()) return std::nullopt;
    // The server did answer here, so the status comes straight from the fault and `error.error` is
    // not needed. A `Failed` fetch does need it, to be classified.
    if (fault.kind == tools::FetchFaultKind::Answered)
        return NetFailure{std::move(host), NC::Status, fault.status};
    if (fault.kind != tools::FetchFaultKind::Failed || !error.error) return std::nullopt;
    return download_network_failure(*error.error, std::move(host));
}

// Cuts the address down in steps: scheme, then path, then login, then port. An address without
// "://" counts as http, so a bare host name gets ":80".
std::optional<std::string> proxy_address_text(const net::ProxyConfig& proxy) {
    const auto* manual = std::get_if<net::ManualProxy>(&proxy);
    if (!manual) return std::nullopt;
    std::string_view url = manual->url;
    std::string scheme = "http";
    if (auto at = url.find("://"); at != std::string_view::npos) {
        scheme.assign(url.substr(0, at));
        // `std::tolower` is undefined for negative values, which a plain char may hold, hence the
        // cast to unsigned char.
        for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        url.remove_prefix(at + 3);
    }
    // The path goes before the login is looked for, so an "@" in the path is not taken for the
    // login's end. The last "@" counts, as a password may hold one too.
    url = url.substr(0, url.find_first_of("/?#"));
    if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    const bool bracketed = url.starts_with("[");
    const std::size_t close = bracketed ? url.find(']') : std::string_view::npos;
    // An IPv6 host in brackets has colons of its own, so the port's colon is looked for only after
    // the "]". With no "]" there is no port and the whole rest is the host.
    const std::size_t colon =
        bracketed ? (close == std::string_view::npos ? close : url.find(':', close)) : url.rfind(':');
    std::string_view host = url.substr(0, colon);
    std::string_view port = colon == std::string_view::npos ? std::string_view() : url.substr(colon + 1);
    if (host.empty() || host == "[]") return std::nullopt;
    if (!port.empty()) return std::string(host) + ":" + std::string(port);
    // Also used when the address ends in a bare colon, since its port is empty as well: https then
    // gives 443. A scheme not named here gets no port, and the host is shown alone.
    const char* fallback = scheme == "http" || scheme == "ws"     ? "80"
                           : scheme == "https" || scheme == "wss" ? "443"
                           : scheme == "ftp"                      ? "21"
                                                                  : nullptr;
    if (fallback) return std::string(host) + ":" + fallback;
    return std::string(host);
}

std::string install_error_text(const InstallError& error, const std::optional<std::string>& proxy) {
    // Has to come before the network check, which looks through an unavailable list to its cause
    // and would leave the list out of the sentence.
    if ((error.kind == InstallKind::FfmpegList || error.kind == InstallKind::MesaList) && error.list)
        return list_text(error, proxy);
    if (auto f = install_network_failure(error)) return net_text(*f, proxy, error);
    return variant_text(error);
}

std::string install_error_words(const InstallError& error) {
    return variant_text(error);
}

std::optional<std::string> install_error_advice(const InstallError& error, std::string_view name,
                                                const std::optional<std::string>& proxy) {
    // Walks to the innermost cause, so a list that could not be fetched gets the advice for its
    // network failure. What is still a list kind after that has some other trouble and gets the
    // general advice.
    const InstallError* at = &error;
    while (const InstallError* inner = list_inner(*at)) at = inner;
    // The values index `kTexts` below, so both have to keep the same order.
    enum { A, B, C, D } pick = A;
    const bool list_failure = (at->kind == InstallKind::FfmpegList || at->kind == InstallKind::MesaList);
    if (list_failure || at->kind == InstallKind::BadChecksum) {
        pick = A;
    } else {
        auto f = install_network_failure(*at);
        // No advice for anything else, such as a file that could not be written;
        // `install_error_message` then shows the problem alone.
        if (!f) return std::nullopt;
        // The proxy comes first, as in `net_text`. After it, 403 and 429 advise waiting an hour,
        // other statuses and a cut-short download a later try, and the rest setting a proxy.
        if (static_cast<int>(f->kind) < 5 && proxy)
            pick = D;
        else if (f->kind == NC::Status)
            pick = (f->status == 403 || f->status == 429) ? B : A;
        else if (f->kind == NC::CutShort)
            pick = A;
        else
            pick = C;
    }
    static constexpr std::string_view kTexts[] = {
        "Try again later, or download {name} yourself and choose it in {helpers} \u2192 {other}.",
        "Try again in an hour, or download {name} yourself and choose it in {helpers} \u2192 {other}.",
        "If you use a proxy, set it in Options \u2192 {proxy}. Or download {name} yourself and choose it in "
        "{helpers} \u2192 {other}.",
        "Check the proxy in Options \u2192 {proxy}, or download {name} yourself and choose it in {helpers} "
        "\u2192 "
        "{other}."};
    // The names go through `label`, so the advice shows the same translated words as the menu,
    // without the dots.
    return fill(kTexts[pick], {{"name", std::string(name)},
                               {"helpers", label("Helpers...")},
                               {"other", label("Use another program...")},
                               {"proxy", label("Proxy / Socks")}});
}

std::string install_error_message(const InstallError& error, std::string_view name,
                                  const std::optional<std::string>& proxy) {
    // The problem sentences carry no closing full stop, as the joining pattern adds one before the
    // advice.
    std::string problem = install_error_text(error, proxy);
    std::optional<std::string> advice = install_error_advice(error, name, proxy);
    if (!advice) return problem;
    return fill("{problem}. {advice}", {{"problem", problem}, {"advice", *advice}});
}

}  // namespace kzo::app
