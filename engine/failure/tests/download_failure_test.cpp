#include "engine/failure/download_failure.hpp"

#include <gtest/gtest.h>

#include <set>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/addresses/local_address.hpp"
#include "i18n/active_language.hpp"

namespace kzo::engine {
namespace {

using namespace net::fail;
using net::DownloadError;

DownloadError service(net::ServiceFaultKind kind) {
    return Refused{
        net::SiteError{net::SiteErrorKind::Service, "Realbox", net::ServiceFault{kind, "a.bin", 60}}};
}

// One failure of every kind, and the kinds' variants whose texts or retry rule differ.
std::vector<DownloadError> every_kind() {
    return {
        DownloadError::http({net::HttpErrorClass::TimedOut, {}}),
        DownloadError::http({net::HttpErrorClass::Decode, {"bad gzip"}}),
        DownloadError::http({net::HttpErrorClass::Connect, {std::string(net::kLocalAddressRefused)}}),
        Status{404},
        Status{502},
        BotCheck{},
        Throttled{503, std::chrono::seconds{5}},
        BadRange{"bytes 5-9/4"},
        ShortBody{},
        FileChanged{},
        NoRanges{},
        BadState{"no part file"},
        DownloadError::io(platform::IoError::from_errno(EIO)),
        NoSpace{1536, 1023},
        DiskFull{},
        TooBigForDrive{5ull << 30, "FAT32"},
        Cancelled{},
        net::fail::Adapter{net::AdapterError::down("eth9")},
        InUse{"/d/a.iso"},
        DestinationUnavailable{"/mnt/x"},
        DriveGone{},
        PathTooLong{"/d/a.iso"},
        GotWebPage{},
        NotTheFile{10 << 20, 2048},
        RangesUnavailable{},
        LinkExpired{},
        SlowConnection{},
        ChecksumMismatch{"SHA-256"},
        FtpReply{421, "busy"},
        FtpReply{550, "No such file"},
        Net{net::NetKind::Lost, "reset"},
        Net{net::NetKind::Tls, ""},
        Net{net::NetKind::Connect, std::string(net::kTooManyRedirects)},
        Refused{net::SiteError{net::SiteErrorKind::NotTaken, "Filebin", {}}},
        service(net::ServiceFaultKind::TooManyRequests),
        service(net::ServiceFaultKind::NotPremium),
        Zip{net::ZipFault{net::ZipFaultKind::Method, "", 99}},
        NoCertificates{},
        Certificate{net::CertRefusal{net::CertProblem::Expired, std::nullopt}},
    };
}

class DownloadFailureTexts : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_active_language(i18n::kEnglishIndex); }
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

// The engine's failure says and decides what the one value of before said and decided, kind by kind.
TEST_F(DownloadFailureTexts, EveryKindKeepsItsNumberTextsAndRetryRule) {
    std::set<net::DownloadErrorKind> kinds;
    for (const char* language : {"en", "de", "ja"}) {
        i18n::apply_language_choice(language);
        for (const DownloadError& old : every_kind()) {
            const std::string name(net::kind_name(old.kind()));
            const DownloadFailure failure = to_download_failure(old);
            kinds.insert(failure.kind());
            EXPECT_EQ(failure.kind(), old.kind()) << name;
            EXPECT_EQ(to_download_error(failure), old) << name;
            EXPECT_EQ(failure_log_text(failure), net::fmt_download_error(old)) << name;
            for (const bool long_paths : {true, false}) {
                EXPECT_EQ(failure_text(failure, {.long_paths = long_paths}),
                          net::download_error_text(old, {.long_paths = long_paths}))
                    << language << " " << name;
            }
            EXPECT_EQ(is_retryable(failure), net::is_retryable(old)) << name;
        }
    }
    EXPECT_EQ(kinds.size(), std::variant_size_v<DownloadError::Detail>) << "a kind is missing from the table";
}

TEST(DownloadFailure, EachRecordSitsInItsPart) {
    struct Case {
        DownloadFailure failure;
        std::size_t part;  // transport, disk, ZIP, site, the download's own checks
    };
    const std::vector<Case> cases = {
        {Status{404}, 0},      {Net{net::NetKind::Tls, ""}, 0}, {FtpReply{550, "no"}, 0},  {Cancelled{}, 0},
        {NoSpace{1, 0}, 1},    {PathTooLong{"/a"}, 1},          {Zip{net::ZipFault{}}, 2}, {BotCheck{}, 3},
        {NotTheFile{2, 1}, 3}, {ChecksumMismatch{"MD5"}, 4},    {FileChanged{}, 4},
    };
    for (const auto& c : cases) {
        const std::string name(net::kind_name(c.failure.kind()));
        EXPECT_EQ(c.failure.detail.index(), c.part) << name;
    }
    const DownloadFailure full = DiskFull{};
    EXPECT_NE(full.get<DiskFull>(), nullptr);
    EXPECT_EQ(full.get<Status>(), nullptr);
    EXPECT_EQ(full.get<NoSpace>(), nullptr);
    const DownloadFailure refused = to_download_failure(service(net::ServiceFaultKind::NotPremium));
    ASSERT_NE(refused.get<Refused>(), nullptr);
    EXPECT_EQ(refused.get<Refused>()->error.text, "Realbox");
}

TEST(DownloadFailure, OnlyTheTransportsPassingFailuresAndAServiceThatAsksToWaitAreTriedAgain) {
    struct Case {
        DownloadFailure failure;
        bool retry;
    };
    const std::vector<Case> cases = {
        {Throttled{429, std::nullopt}, true},
        {ShortBody{}, true},
        {Status{503}, false},
        {Net{net::NetKind::Lost, ""}, true},
        {Net{net::NetKind::Connect, std::string(net::kLocalAddressRefused)}, false},
        {to_download_failure(service(net::ServiceFaultKind::TooManyRequests)), true},
        {to_download_failure(service(net::ServiceFaultKind::HostDown)), true},
        {to_download_failure(service(net::ServiceFaultKind::NotPremium)), false},
        {Refused{net::SiteError{net::SiteErrorKind::NotTaken, "Filebin", {}}}, false},
        {DiskFull{}, false},
        {SlowConnection{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_retryable(c.failure), c.retry) << failure_log_text(c.failure);
}

}  // namespace
}  // namespace kzo::engine
