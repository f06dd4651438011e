/*
 * Pins down the exact English log text of failures, which failure_log_text words apart from the
 * sentences shown to users, and the rules for trying again. The tests are tables of input and
 * expected result, built with small helpers that wrap a record in a DownloadFailure. Further
 * tables cover the functions the texts are made of: os_error_text, which trims system messages,
 * and human_size. One test checks that copies of a failure share the underlying client error. No
 * language is set here, and the expected texts are English.
 */
#include "engine/failure/failure_texts.hpp"

#include <gtest/gtest.h>

namespace kzo::engine {
namespace {

using namespace net;

// causes runs from the outermost error to the deepest, so the last entry is the one a log text may
// show.
DownloadFailure http_error(HttpErrorClass c, std::vector<std::string> causes) {
    return DownloadFailure::http(HttpError{c, std::move(causes)});
}

// Begins with a default CertInfo and sets just the two fields that change the wording in the table
// below.
CertInfo cert_info(std::optional<std::string> expired_since, bool self_signed) {
    CertInfo info;
    info.expired_since = std::move(expired_since);
    info.self_signed = self_signed;
    return info;
}

// Takes the whole fault, so that a case can set its text, wait or catalogue message, and wraps it
// as a Service error from "Realbox". That name is expected at the start of the texts below.
DownloadFailure refused_by_service(ServiceFault fault) {
    return engine::fail::Refused{SiteError{SiteErrorKind::Service, "Realbox", std::move(fault)}};
}

// Compares whole strings, so any change of wording has to be made here too. Http failures have
// their own test below, because their text depends on the list of causes.
TEST(FailureText, EveryKindHasItsText) {
    struct Case {
        DownloadFailure error;
        std::string text;
    };
    // Values are traced in the texts: 1536 bytes / 1024 gives 1.50 KB, while 1023 is below the
    // first step and stays in bytes. A status without a known name, such as 599, still shows its
    // number. Log texts can say less or more than shown ones: the path text gives no limit, and a
    // damaged ZIP adds its detail. For certificates, what is known picks the sentence: a date or
    // the self-signed mark gives a precise one, and without it a general one is used.
    const std::vector<Case> cases = {
        {net::fail::Status{404}, "server answered 404 Not Found"},
        {net::fail::Status{599}, "server answered 599 <unknown status code>"},
        {engine::fail::BotCheck{}, "the site's bot check refused the download"},
        {net::fail::Throttled{503, std::chrono::seconds{5}}, "server busy (503 Service Unavailable)"},
        {net::fail::BadRange{"bytes 5-9/4"}, "server sent an unexpected range: bytes 5-9/4"},
        {net::fail::ShortBody{}, "connection closed before the segment was complete"},
        {engine::fail::FileChanged{}, "the file changed on the server"},
        {net::fail::NoRanges{}, "the server does not support ranges"},
        {engine::fail::BadState{engine::BadStateWhy::PartFileGone, {}},
         "cannot resume: the part file is gone"},
        {DownloadFailure::io(platform::IoError::from_errno(ENOENT)),
         "disk: No such file or directory (os error 2)"},
        {engine::fail::NoSpace{1536, 1023}, "not enough disk space: 1.50 KB needed, 1023 bytes free"},
        {engine::fail::DiskFull{}, "the disk is full"},
        {engine::fail::TooBigForDrive{5ull << 30, "FAT32"},
         "5.00 GB is too big for this FAT32 drive (files up to 4 GB)"},
        {net::fail::Cancelled{}, "cancelled"},
        {net::fail::Adapter{AdapterError::down("eth9")}, "the network adapter eth9 is not connected"},
        {engine::fail::InUse{"/d/a.iso"}, "already being downloaded: /d/a.iso"},
        {engine::fail::DestinationUnavailable{"/mnt/x"},
         "the folder /mnt/x is not available (drive removed or network share offline?)"},
        {engine::fail::DriveGone{}, "the drive or network share is no longer available"},
        {engine::fail::PathTooLong{"/a/b"}, "the path is too long for Windows: /a/b"},
        {engine::fail::NotTheFile{10 << 20, 2048},
         "the server sent only 2.00 KB where the browser's file is 10.0 MB (a link that works once, or only "
         "in "
         "the browser): Alt+click the link to let the browser download it"},
        {net::fail::RangesUnavailable{}, "the server did not send the requested part"},
        {engine::fail::LinkExpired{}, "the download link has expired (refresh the download address)"},
        {engine::fail::SlowConnection{}, "much slower than the other connections; reconnecting"},
        {engine::fail::ChecksumMismatch{"SHA-256"},
         "the file's SHA-256 checksum doesn't match (the data is kept; redownload it)"},
        {net::fail::FtpReply{550, "No such file"}, "the FTP server answered 550 No such file"},
        {net::fail::Net{NetKind::Tls, ""}, "the secure connection failed"},
        // A Net cause is the engine's own text and is shown whole, addresses included.
        {net::fail::Net{NetKind::Connect, "http://a.example/"},
         "cannot connect to the server (http://a.example/)"},
        {engine::fail::Zip{ZipFault{ZipFaultKind::Method, "", 99}}, "the file is compressed with method 99"},
        {engine::fail::Zip{ZipFault{ZipFaultKind::Damaged, "bad offset", 0}},
         "the ZIP's table of contents is damaged: bad offset"},
        {engine::fail::Refused{SiteError{SiteErrorKind::NotTaken, "Filebin", {}}},
         "Filebin didn't give the file this time: try again in a moment"},
        {refused_by_service({ServiceFaultKind::UnsafeName, "../x", std::nullopt}),
         "Realbox: a file's name can't be written safely: ../x"},
        {refused_by_service({ServiceFaultKind::Other, "quota", std::nullopt}), "Realbox: quota"},
        {refused_by_service({ServiceFaultKind::HelperStopped, "", std::nullopt}), "Realbox: yt-dlp stopped"},
        {refused_by_service(
             {ServiceFaultKind::HelperRefused, "", std::nullopt, std::nullopt,
              CatalogueMessage{"yt-dlp gave no address for format {format}", {{"format", "22"}}}}),
         "Realbox: yt-dlp gave no address for format 22"},
        {net::fail::NoCertificates{},
         "this system has no trusted certificates to check the server with (install the ca-certificates "
         "package)"},
        {net::fail::Certificate{CertRefusal{CertProblem::Expired, CertInfo{}}},
         "the server's certificate has expired"},
        {net::fail::Certificate{CertRefusal{CertProblem::Expired, cert_info("2024-01-02", false)}},
         "the server's certificate expired on 2024-01-02"},
        {net::fail::Certificate{CertRefusal{CertProblem::Untrusted, cert_info(std::nullopt, true)}},
         "the server's certificate is self-signed"},
        {net::fail::Certificate{CertRefusal{CertProblem::Untrusted, std::nullopt}},
         "the server's certificate is not trusted (self-signed or from an unknown issuer)"},
    };
    // The kind's name is printed on a mismatch, which finds the failing row of the table.
    for (const auto& c : cases) EXPECT_EQ(failure_log_text(c.error), c.text) << kind_name(c.error.kind());
}

// The brackets hold the last cause, after the same trimming as in the OsErrorText test. A cause
// with an address in it is left out, so that a log line doesn't reveal what was being downloaded
// from where.
TEST(FailureText, HttpShowsTheDeepestCauseUnlessItHoldsAnAddress) {
    struct Case {
        HttpErrorClass error_class;
        std::vector<std::string> causes;
        std::string text;
    };
    // In the first case "(os error 10054)" and the full stop are cut from the deepest cause. In
    // the Connect case both causes hold an address, so no brackets appear. The last case has
    // nothing left once its number is cut, and an empty cause must not leave "()" behind.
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
    for (const auto& c : cases) EXPECT_EQ(failure_log_text(http_error(c.error_class, c.causes)), c.text);
}

// A failure is worth another attempt if the same request may succeed later. The table puts close
// neighbours side by side, because the rule often turns on one detail within a kind.
TEST(FailureRetry, OnlyFailuresWorthAnotherAttempt) {
    struct Case {
        DownloadFailure error;
        bool retry;
    };
    // Lost connections and timeouts are tried again; a body that can't be decoded is not. Of the
    // plain statuses 500, 502 and 504 are, but 501 and 503 are not, while Throttled is. FTP
    // replies follow the protocol's classes: 4xx (421, 451) is temporary, 5xx (530) is permanent.
    // Connect is normally tried again, yet the reason TooManyRedirects overrules that.
    const std::vector<Case> cases = {
        {http_error(HttpErrorClass::TimedOut, {}), true},
        {http_error(HttpErrorClass::Connect, {}), true},
        {http_error(HttpErrorClass::Send, {}), true},
        {http_error(HttpErrorClass::Body, {}), true},
        {http_error(HttpErrorClass::Decode, {}), false},
        // A redirect loop comes back the same way every time.
        {http_error(HttpErrorClass::Redirect, {}), false},
        {http_error(HttpErrorClass::Other, {}), false},
        {net::fail::Status{500}, true},
        {net::fail::Status{502}, true},
        {net::fail::Status{504}, true},
        {net::fail::Status{501}, false},
        {net::fail::Status{503}, false},
        {net::fail::Status{404}, false},
        {net::fail::Throttled{429, std::nullopt}, true},
        {net::fail::ShortBody{}, true},
        {net::fail::FtpReply{421, ""}, true},
        {net::fail::FtpReply{451, ""}, true},
        {net::fail::FtpReply{530, ""}, false},
        {net::fail::Net{NetKind::Lost, ""}, true},
        {net::fail::Net{NetKind::Tls, ""}, false},
        {net::fail::Net{NetKind::Connect, "Connection refused"}, true},
        {net::reason_failure(NetKind::Connect, {net::NetReasonKind::TooManyRedirects}), false},
        {refused_by_service({ServiceFaultKind::TooManyRequests, "", std::nullopt}), true},
        {refused_by_service({ServiceFaultKind::ServiceDown, "", std::nullopt}), true},
        {refused_by_service({ServiceFaultKind::SignIn, "", std::nullopt}), false},
        {engine::fail::Refused{SiteError{SiteErrorKind::NotTaken, "x", {}}}, false},
        {net::fail::Cancelled{}, false},
        {net::fail::BadRange{""}, false},
        {net::fail::Certificate{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_retryable(c.error), c.retry) << failure_log_text(c.error);
    }
}

// Zero and nullopt are different answers. A wait given by the service is passed on, so 42 becomes
// 42 seconds; TooManyRequests or HostDown without one gives zero seconds; FileRefused gives
// nullopt, as no wait applies to it. A caller must therefore test for a value and not for zero.
TEST(FailureRetry, ServiceWaits) {
    EXPECT_EQ(service_retry_after({ServiceFaultKind::TooManyRequests, "", 42}), std::chrono::seconds{42});
    EXPECT_EQ(service_retry_after({ServiceFaultKind::TooManyRequests, "", std::nullopt}),
              std::chrono::seconds{0});
    EXPECT_EQ(service_retry_after({ServiceFaultKind::HostDown, "", std::nullopt}), std::chrono::seconds{0});
    EXPECT_EQ(service_retry_after({ServiceFaultKind::FileRefused, "", std::nullopt}), std::nullopt);
}

TEST(FailureCopies, ShareTheClientAndDiskErrors) {
    const DownloadFailure a = http_error(HttpErrorClass::Body, {"x"});
    const DownloadFailure b = a;  // NOLINT: the copy is the point
    // Compares the addresses, not the contents: both copies must point to the same error object,
    // so copying a failure doesn't copy its list of causes.
    EXPECT_EQ(a.get<net::fail::Http>()->error.get(), b.get<net::fail::Http>()->error.get());
    EXPECT_EQ(a, b);
    EXPECT_EQ(kind_name(b.kind()), "Http");
    // A record converts to a DownloadFailure even when it is default-constructed, and the kind
    // comes from the record's type.
    EXPECT_EQ(DownloadFailure(net::fail::Certificate{}).kind(), FailureKind::Certificate);
}

// The number is cut first, then spaces and full stops at the ends. In the first case the cut
// leaves "specified." and the stop goes after that.
TEST(OsErrorText, CutsTheNumberTrimsAndDropsFullStops) {
    // The number is cut just when it stands after a space and has its closing bracket. So "(os
    // error 5)" alone stays whole, the same text with a leading space becomes empty, and an
    // unclosed bracket is kept. All stops at the end go, as in "Wait...", not just one.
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

// From 1024 bytes up, a size shows three digits: 1024 is 1.00 KB, 10240 is 10.0 KB and 102400 is
// 100 KB. Below that it is a whole number of bytes, with "bytes" even for 1.
TEST(HumanSize, StepsOf1024WithTwoOneOrNoDecimals) {
    // PB is the largest unit, so 1ull << 60 is not raised to a next one but reads 1024 PB, with
    // four digits.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 bytes"},          {1, "1 bytes"},          {1023, "1023 bytes"},    {1024, "1.00 KB"},
        {1536, "1.50 KB"},       {10240, "10.0 KB"},      {102400, "100 KB"},      {1048576, "1.00 MB"},
        {1ull << 40, "1.00 TB"}, {1ull << 50, "1.00 PB"}, {1ull << 60, "1024 PB"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(human_size(n), text) << n;
}

}  // namespace
}  // namespace kzo::engine
