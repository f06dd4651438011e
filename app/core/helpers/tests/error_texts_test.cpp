#include "app/core/helpers/error_texts.hpp"
#include "engine/failure/download_failure.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

using tools::InstallError;
using tools::InstallKind;

InstallError status(std::uint16_t code) {
    return InstallError::download("example.test", engine::DownloadFailure(net::fail::Status{code}));
}
InstallError timed_out() {
    return InstallError::download(
        "example.test", engine::DownloadFailure::http(net::HttpError{net::HttpErrorClass::TimedOut, {}}));
}

// A client failure of no known kind whose innermost cause is `cause`.
InstallError other_failure(std::string cause) {
    return InstallError::download(
        "example.test", engine::DownloadFailure::http(
                            net::HttpError{net::HttpErrorClass::Other, {"while sending", std::move(cause)}}));
}

const std::string kHost = "\u2066example.test\u2069";
const std::string kTail = "download yt-dlp yourself and choose it in Helpers \u2192 Use another program.";

// A value that holds isolates is isolated as a whole where it is placed.
std::string fsi(const std::string& text) {
    return "\u2068" + text + "\u2069";
}
std::string joined(const std::string& problem, const std::string& advice) {
    return fsi(problem) + ". " + fsi(advice);
}

TEST(InstallErrorTexts, ProblemAndAdvice) {
    struct Case {
        const char* label;
        InstallError error;
        std::optional<std::string> proxy;
        std::string message;
    };
    const Case cases[] = {
        {"403", status(403), std::nullopt,
         joined(kHost + " refused the request (\u2066403\u2069): too many requests from your network for now",
                "Try again in an hour, or " + kTail)},
        {"429 with a proxy", status(429), "proxy.lan:80",
         joined(kHost + " refused the request (\u2066429\u2069): too many requests from your network for now",
                "Try again in an hour, or " + kTail)},
        {"404", status(404), std::nullopt,
         joined(kHost + " answered \u2066404\u2069", "Try again later, or " + kTail)},
        {"time-out", timed_out(), std::nullopt,
         joined(kHost + " did not answer in time",
                "If you use a proxy, set it in Options \u2192 Proxy / Socks. Or " + kTail)},
        {"time-out through a proxy", timed_out(), "proxy.lan:80",
         joined("could not connect through the proxy \u2066proxy.lan:80\u2069",
                "Check the proxy in Options \u2192 Proxy / Socks, or " + kTail)},
        {"no advice, no full stop", InstallError::plain(InstallKind::BadSignature), std::nullopt,
         "the release's checksum list is not signed by its publisher's key"},
        {"checksum", InstallError::plain(InstallKind::BadChecksum), std::nullopt,
         "the downloaded program doesn't match its signed checksum. Try again later, or " + kTail},
        {"missing", InstallError::plain(InstallKind::Missing, "yt-dlp after its install"), std::nullopt,
         "the release has no \u2066yt-dlp after its install\u2069"},
        {"absent: not the release's, no advice",
         InstallError::plain(InstallKind::Absent, "key in this build to check gallery-dl's releases with"),
         std::nullopt, "there is no key in this build to check gallery-dl's releases with"},
        {"busy", InstallError::plain(InstallKind::Busy, "yt-dlp"), std::nullopt,
         "yt-dlp is being downloaded already: try again in a moment"},
        {"too old", InstallError::too_old("Node.js", "21.7.3", "22.0.0"), std::nullopt,
         "Node.js 21.7.3 is too old: KZO needs 22.0.0 or newer"},
        {"disk", InstallError::io_text("No space left on device (os error 28)"), std::nullopt,
         "its files could not be written: No space left on device (os error 28)"},
        {"a full disk while downloading is no network failure",
         InstallError::download("example.test", engine::DownloadFailure(engine::fail::DiskFull{})),
         "proxy.lan:80", "the disk is full"},
        {"refused, no proxy", other_failure("Connection refused (os error 111)"), std::nullopt,
         joined(kHost + " refused the connection: a firewall, or a network that blocks it",
                "If you use a proxy, set it in Options \u2192 Proxy / Socks. Or " + kTail)},
        {"secure, with a proxy",
         InstallError::download("example.test", engine::DownloadFailure(net::fail::Certificate{})),
         "proxy.lan:80",
         joined("the secure connection to " + kHost +
                    " failed: an antivirus's web filter or a proxy may be reading HTTPS",
                "If you use a proxy, set it in Options \u2192 Proxy / Socks. Or " + kTail)},
        {"other: the innermost cause", other_failure("the reply head was odd. (os error 71)"), std::nullopt,
         joined("could not reach " + kHost + " (" + fsi("the reply head was odd") + ")",
                "If you use a proxy, set it in Options \u2192 Proxy / Socks. Or " + kTail)},
        {"other: a cause naming an address is left out", other_failure("bad hop to http://u:p@h/x"),
         std::nullopt,
         joined("could not reach " + kHost,
                "If you use a proxy, set it in Options \u2192 Proxy / Socks. Or " + kTail)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(install_error_message(c.error, "yt-dlp", c.proxy), c.message) << c.label;
}

TEST(InstallErrorTexts, ListFailuresCarryTheirCause) {
    tools::BuildsListError unavailable;
    unavailable.kind = tools::BuildsListKind::Unavailable;
    unavailable.inner = std::make_shared<InstallError>(timed_out());
    const InstallError list = InstallError::ffmpeg_list(unavailable);
    EXPECT_EQ(install_error_text(list, std::nullopt),
              "KZO's list of checked ffmpeg builds could not be downloaded: " +
                  fsi(kHost + " did not answer in time"));
    EXPECT_EQ(*install_error_advice(list, "ffmpeg", "p:1"),
              "Check the proxy in Options \u2192 Proxy / Socks, or download ffmpeg yourself and choose it in "
              "Helpers "
              "\u2192 Use another program.");
    tools::BuildsListError no_build;
    no_build.kind = tools::BuildsListKind::NoBuild;
    InstallError mesa{InstallKind::MesaList, {}, {}, {}, {}, no_build};
    EXPECT_EQ(install_error_text(mesa, std::nullopt),
              "KZO's list of checked software renderers has none for this computer");
    EXPECT_TRUE(install_error_advice(mesa, "Mesa", std::nullopt)->starts_with("Try again later"));
}

TEST(InstallErrorTexts, ProxyAddressAsTheUserSeesIt) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://proxy.lan", "proxy.lan:80"},
        {"proxy.lan:3128", "proxy.lan:3128"},
        {"socks5://s.lan", "s.lan"},
        {"https://u:p@[::1]", "[::1]:443"},
        {"socks5h://s.lan:1080/", "s.lan:1080"},
        {"http://", std::nullopt},
    };
    for (const auto& [url, text] : cases) {
        net::ManualProxy proxy;
        proxy.url = url;
        EXPECT_EQ(proxy_address_text(proxy), text) << url;
    }
    EXPECT_EQ(proxy_address_text(net::NoProxy{}), std::nullopt);
}

}  // namespace
}  // namespace kzo::app
