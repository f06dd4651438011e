#include "engine/net/failure.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

DownloadError http_error(HttpErrorClass c, std::vector<std::string> causes) {
    return DownloadError::http(HttpError{c, std::move(causes)});
}

CertInfo cert_info(std::optional<std::string> expired_since, bool self_signed) {
    CertInfo info;
    info.expired_since = std::move(expired_since);
    info.self_signed = self_signed;
    return info;
}

DownloadError refused_by_service(ServiceFault fault) {
    return fail::Refused{SiteError{SiteErrorKind::Service, "Realbox", std::move(fault)}};
}

TEST(FailureText, EveryKindHasItsText) {
    struct Case {
        DownloadError error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {fail::Status{404}, "server answered 404 Not Found"},
        {fail::Status{599}, "server answered 599 <unknown status code>"},
        {fail::BotCheck{}, "the site's bot check refused the download"},
        {fail::Throttled{503, std::chrono::seconds{5}}, "server busy (503 Service Unavailable)"},
        {fail::BadRange{"bytes 5-9/4"}, "server sent an unexpected range: bytes 5-9/4"},
        {fail::ShortBody{}, "connection closed before the segment was complete"},
        {fail::FileChanged{}, "the file changed on the server"},
        {fail::NoRanges{}, "the server does not support ranges"},
        {fail::BadState{"no part file"}, "cannot resume: no part file"},
        {DownloadError::io(platform::IoError::from_errno(ENOENT)),
         "disk: No such file or directory (os error 2)"},
        {fail::NoSpace{1536, 1023}, "not enough disk space: 1.50 KB needed, 1023 bytes free"},
        {fail::DiskFull{}, "the disk is full"},
        {fail::TooBigForDrive{5ull << 30, "FAT32"},
         "5.00 GB is too big for this FAT32 drive (files up to 4 GB)"},
        {fail::Cancelled{}, "cancelled"},
        {fail::Adapter{AdapterError::down("eth9")}, "the network adapter eth9 is not connected"},
        {fail::InUse{"/d/a.iso"}, "already being downloaded: /d/a.iso"},
        {fail::DestinationUnavailable{"/mnt/x"},
         "the folder /mnt/x is not available (drive removed or network share offline?)"},
        {fail::DriveGone{}, "the drive or network share is no longer available"},
        {fail::PathTooLong{"/a/b"}, "the path is too long for Windows: /a/b"},
        {fail::NotTheFile{10 << 20, 2048},
         "the server sent only 2.00 KB where the browser's file is 10.0 MB (a link that works once, or only "
         "in "
         "the browser): Alt+click the link to let the browser download it"},
        {fail::RangesUnavailable{}, "the server did not send the requested part"},
        {fail::LinkExpired{}, "the download link has expired (refresh the download address)"},
        {fail::SlowConnection{}, "much slower than the other connections; reconnecting"},
        {fail::ChecksumMismatch{"SHA-256"},
         "the file's SHA-256 checksum doesn't match (the data is kept; redownload it)"},
        {fail::FtpReply{550, "No such file"}, "the FTP server answered 550 No such file"},
        {fail::Net{NetKind::Tls, ""}, "the secure connection failed"},
        // A Net cause is the engine's own text and is shown whole, addresses included.
        {fail::Net{NetKind::Connect, "http://a.example/"},
         "cannot connect to the server (http://a.example/)"},
        {fail::Zip{ZipFault{ZipFaultKind::Method, "", 99}}, "the file is compressed with method 99"},
        {fail::Zip{ZipFault{ZipFaultKind::Damaged, "bad offset", 0}},
         "the ZIP's table of contents is damaged: bad offset"},
        {fail::Refused{SiteError{SiteErrorKind::NotTaken, "Filebin", {}}},
         "Filebin didn't give the file this time: try again in a moment"},
        {refused_by_service({ServiceFaultKind::UnsafeName, "../x", std::nullopt}),
         "Realbox: a file's name can't be written safely: ../x"},
        {refused_by_service({ServiceFaultKind::Other, "quota", std::nullopt}), "Realbox: quota"},
        {fail::NoCertificates{},
         "this system has no trusted certificates to check the server with (install the ca-certificates "
         "package)"},
        {fail::Certificate{CertRefusal{CertProblem::Expired, CertInfo{}}},
         "the server's certificate has expired"},
        {fail::Certificate{CertRefusal{CertProblem::Expired, cert_info("2024-01-02", false)}},
         "the server's certificate expired on 2024-01-02"},
        {fail::Certificate{CertRefusal{CertProblem::Untrusted, cert_info(std::nullopt, true)}},
         "the server's certificate is self-signed"},
        {fail::Certificate{CertRefusal{CertProblem::Untrusted, std::nullopt}},
         "the server's certificate is not trusted (self-signed or from an unknown issuer)"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_download_error(c.error), c.text) << kind_name(c.error.kind());
}

TEST(FailureText, HttpShowsTheDeepestCauseUnlessItHoldsAnAddress) {
    struct Case {
        HttpErrorClass error_class;
        std::vector<std::string> causes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {HttpErrorClass::Body,
         {"error decoding body",
          "An existing connection was forcibly closed by the remote host. (os error 10054)"},
         "the connection was lost while receiving data (An existing connection was forcibly closed by the "
         "remote "
         "host)"},
        {HttpErrorClass::Connect,
         {"error sending request for url (https://x.example/)", "tcp connect error for https://x.example/"},
         "cannot connect to the server"},
        {HttpErrorClass::TimedOut, {}, "the server did not answer in time"},
        {HttpErrorClass::Redirect, {"redirect loop"}, "too many redirects (redirect loop)"},
        {HttpErrorClass::Send, {"broken pipe"}, "network error (broken pipe)"},
        {HttpErrorClass::Other, {" (os error 5)"}, "network error"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_download_error(http_error(c.error_class, c.causes)), c.text);
}

TEST(FailureRetry, OnlyFailuresWorthAnotherAttempt) {
    struct Case {
        DownloadError error;
        bool retry;
    };
    const std::vector<Case> cases = {
        {http_error(HttpErrorClass::TimedOut, {}), true},
        {http_error(HttpErrorClass::Connect, {}), true},
        {http_error(HttpErrorClass::Send, {}), true},
        {http_error(HttpErrorClass::Body, {}), true},
        {http_error(HttpErrorClass::Decode, {}), false},
        // A redirect loop comes back the same way every time.
        {http_error(HttpErrorClass::Redirect, {}), false},
        {http_error(HttpErrorClass::Other, {}), false},
        {fail::Status{500}, true},
        {fail::Status{502}, true},
        {fail::Status{504}, true},
        {fail::Status{501}, false},
        {fail::Status{503}, false},
        {fail::Status{404}, false},
        {fail::Throttled{429, std::nullopt}, true},
        {fail::ShortBody{}, true},
        {fail::FtpReply{421, ""}, true},
        {fail::FtpReply{451, ""}, true},
        {fail::FtpReply{530, ""}, false},
        {fail::Net{NetKind::Lost, ""}, true},
        {fail::Net{NetKind::Tls, ""}, false},
        {fail::Net{NetKind::Connect, "Connection refused"}, true},
        {fail::Net{NetKind::Connect, "too many redirects"}, false},
        {refused_by_service({ServiceFaultKind::TooManyRequests, "", std::nullopt}), true},
        {refused_by_service({ServiceFaultKind::ServiceDown, "", std::nullopt}), true},
        {refused_by_service({ServiceFaultKind::SignIn, "", std::nullopt}), false},
        {fail::Refused{SiteError{SiteErrorKind::NotTaken, "x", {}}}, false},
        {fail::Cancelled{}, false},
        {fail::BadRange{""}, false},
        {fail::Certificate{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_retryable(c.error), c.retry) << fmt_download_error(c.error);
    }
}

TEST(FailureRetry, ServiceWaits) {
    EXPECT_EQ(service_retry_after({ServiceFaultKind::TooManyRequests, "", 42}), std::chrono::seconds{42});
    EXPECT_EQ(service_retry_after({ServiceFaultKind::TooManyRequests, "", std::nullopt}),
              std::chrono::seconds{0});
    EXPECT_EQ(service_retry_after({ServiceFaultKind::HostDown, "", std::nullopt}), std::chrono::seconds{0});
    EXPECT_EQ(service_retry_after({ServiceFaultKind::FileRefused, "", std::nullopt}), std::nullopt);
}

TEST(FailureCopies, ShareTheClientAndDiskErrors) {
    const DownloadError a = http_error(HttpErrorClass::Body, {"x"});
    const DownloadError b = a;  // NOLINT: the copy is the point
    EXPECT_EQ(a.get<fail::Http>()->error.get(), b.get<fail::Http>()->error.get());
    EXPECT_EQ(a, b);
    EXPECT_EQ(kind_name(b.kind()), "Http");
    EXPECT_EQ(DownloadError(fail::Certificate{}).kind(), DownloadErrorKind::Certificate);
}

TEST(OsErrorText, CutsTheNumberTrimsAndDropsFullStops) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"The system cannot find the file specified. (os error 2)",
         "The system cannot find the file specified"},
        {"(os error 5)", "(os error 5)"},
        {" (os error 5)", ""},
        {"Wait...", "Wait"},
        {"  spaced out.  ", "spaced out"},
        {"no bracket (os error 7", "no bracket (os error 7"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(os_error_text(in), out) << in;
}

TEST(HumanSize, StepsOf1024WithTwoOneOrNoDecimals) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 bytes"},          {1, "1 bytes"},          {1023, "1023 bytes"},    {1024, "1.00 KB"},
        {1536, "1.50 KB"},       {10240, "10.0 KB"},      {102400, "100 KB"},      {1048576, "1.00 MB"},
        {1ull << 40, "1.00 TB"}, {1ull << 50, "1.00 PB"}, {1ull << 60, "1024 PB"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(human_size(n), text) << n;
}

}  // namespace
}  // namespace kzo::net
