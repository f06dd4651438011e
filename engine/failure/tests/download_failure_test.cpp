/*
 * Checks the rules that hold across DownloadFailure as a whole: stable numbers and names of kinds,
 * a text for each sample in several languages, the mapping from the transport's kinds, the variant
 * part a record is stored in, and the retry rule. The samples of every_kind feed the first two
 * tests. A new kind needs an entry in the list of names and a sample in every_kind, or the first
 * test fails. That test also changes the active language, which is shared by the whole program, so
 * its fixture puts English back.
 */
#include "engine/failure/download_failure.hpp"

#include <gtest/gtest.h>

#include <set>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/addresses/local_address.hpp"
#include "i18n/active_language.hpp"

namespace kzo::engine {
namespace {

using namespace net::fail;
using namespace fail;

// A refusal by a service with a fixed name, file text and a wait of 60 seconds, so that the kind
// alone makes the difference between two results.
DownloadFailure service(engine::ServiceFaultKind kind) {
    return Refused{engine::SiteError{engine::SiteErrorKind::Service, "Realbox",
                                     engine::ServiceFault{kind, "a.bin", 60}}};
}

// One failure of every kind, and the kinds' variants whose texts or retry rule differ.
std::vector<DownloadFailure> every_kind() {
    // A kind may appear more than once, as FtpReply does with 421 and 550, because the test
    // collects kinds in a set. The sizes are chosen to read easily: 5ull << 30 is 5 GB, over the
    // drive's 4 GB, and NotTheFile has an expected size of 10 MB with 2048 bytes sent.
    return {
        DownloadFailure::http({net::HttpErrorClass::TimedOut, {}}),
        DownloadFailure::http({net::HttpErrorClass::Decode, {"bad gzip"}}),
        DownloadFailure::http(
            {net::HttpErrorClass::Connect, {}, std::nullopt, {{net::NetReasonKind::LocalAddress}}}),
        Status{404},
        Status{502},
        BotCheck{},
        Throttled{503, std::chrono::seconds{5}},
        BadRange{"bytes 5-9/4"},
        ShortBody{},
        FileChanged{},
        NoRanges{},
        BadState{engine::BadStateWhy::PartFileGone, {}},
        DownloadFailure::io(platform::IoError::from_errno(EIO)),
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
        net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::TooManyRedirects}),
        Refused{engine::SiteError{engine::SiteErrorKind::NotTaken, "Filebin", {}}},
        service(engine::ServiceFaultKind::TooManyRequests),
        service(engine::ServiceFaultKind::NotPremium),
        Zip{engine::ZipFault{engine::ZipFaultKind::Method, "", 99}},
        NoCertificates{},
        Certificate{net::CertRefusal{net::CertProblem::Expired, std::nullopt}},
    };
}

class DownloadFailureTexts : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_active_language(i18n::kEnglishIndex); }
    // The test's loop ends on "ja"; without this reset, later tests in the same program would
    // start in that language.
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

// Every kind keeps the number and the name it always had, and every failure has its texts in every language;
// a transport failure says and decides inside the engine's failure what it says and decides alone.
TEST_F(DownloadFailureTexts, EveryKindKeepsItsNumberAndItsTexts) {
    // The position in this list is the kind's number: Http is 0, Throttled 3, Certificate 30. A
    // kind put in the middle of the enum shifts those after it and fails here, so a new one
    // belongs at the end.
    const std::vector<std::string_view> names = {
        "Http",
        "Status",
        "BotCheck",
        "Throttled",
        "BadRange",
        "ShortBody",
        "FileChanged",
        "NoRanges",
        "BadState",
        "Io",
        "NoSpace",
        "DiskFull",
        "TooBigForDrive",
        "Cancelled",
        "Adapter",
        "InUse",
        "DestinationUnavailable",
        "DriveGone",
        "PathTooLong",
        "GotWebPage",
        "NotTheFile",
        "RangesUnavailable",
        "LinkExpired",
        "SlowConnection",
        "ChecksumMismatch",
        "FtpReply",
        "Net",
        "Refused",
        "Zip",
        "NoCertificates",
        "Certificate",
    };
    for (std::size_t at = 0; at < names.size(); ++at)
        EXPECT_EQ(kind_name(static_cast<FailureKind>(at)), names[at]) << at;
    // Gathers the kinds seen in every_kind; repeats and further languages add nothing to its size.
    std::set<FailureKind> kinds;
    for (const char* language : {"en", "de", "ja"}) {
        i18n::apply_language_choice(language);
        for (const DownloadFailure& failure : every_kind()) {
            const std::string name(kind_name(failure.kind()));
            kinds.insert(failure.kind());
            EXPECT_FALSE(failure_log_text(failure).empty()) << name;
            // PathTooLong has a different sentence for each setting, so both are asked for.
            for (const bool long_paths : {true, false})
                EXPECT_FALSE(failure_text(failure, {.long_paths = long_paths}).empty())
                    << language << " " << name;
            const auto* transport = std::get_if<net::TransportError>(&failure.detail);
            // The comparisons below need a transport error to compare with, so disk, site, ZIP and
            // the engine's other failures stop here.
            if (!transport) continue;
            EXPECT_EQ(failure_log_text(failure), net::fmt_transport_error(*transport)) << name;
            EXPECT_EQ(failure_text(failure), net::transport_error_text(*transport))
                << language << " " << name;
            EXPECT_EQ(is_retryable(failure), net::is_retryable(*transport)) << name;
        }
    }
    // 31 names need 31 different kinds among the samples. A named kind without a sample makes the
    // set smaller, a sample of an unnamed kind makes it larger.
    EXPECT_EQ(kinds.size(), names.size()) << "a kind is missing from the table";
}

// The transport numbers only its own kinds; each becomes the engine's kind of the same name.
TEST(DownloadFailure, TheTransportsKindsMapToTheEnginesOfTheirName) {
    // Again the position is the number, but in the transport's own count: Throttled is 2 here and
    // 3 in the engine, Certificate 12 here and 30 there. A plain cast from one enum to the other
    // would give wrong kinds, so failure_kind has to map them.
    const std::vector<std::string_view> names = {
        "Http",     "Status",         "Throttled",   "BadRange",          "ShortBody",
        "NoRanges", "Cancelled",      "Adapter",     "RangesUnavailable", "FtpReply",
        "Net",      "NoCertificates", "Certificate",
    };
    for (std::size_t at = 0; at < names.size(); ++at)
        EXPECT_EQ(kind_name(failure_kind(static_cast<net::TransportKind>(at))), names[at]) << at;
    // Certificate is the last transport kind, so its number plus one, 12 + 1 = 13, must equal the
    // number of names above.
    EXPECT_EQ(static_cast<std::size_t>(net::TransportKind::Certificate) + 1, names.size());
    for (const DownloadFailure& failure : every_kind()) {
        if (const auto* transport = std::get_if<net::TransportError>(&failure.detail)) {
            // The same mapping seen from a finished failure: the engine's kind must agree with the
            // kind of the transport error inside it.
            EXPECT_EQ(failure.kind(), failure_kind(transport->kind())) << kind_name(failure.kind());
        }
    }
}

// detail is a variant of parts, and each part holds several records. The index is the part's place
// in that variant, so reordering the parts changes the numbers expected here.
TEST(DownloadFailure, EachRecordSitsInItsPart) {
    struct Case {
        DownloadFailure failure;
        std::size_t part;  // transport, disk, ZIP, site, the download's own checks
    };
    // The grouping isn't always obvious from the name: Cancelled belongs to the transport,
    // PathTooLong to the disk, and NotTheFile to the site.
    const std::vector<Case> cases = {
        {Status{404}, 0},
        {Net{net::NetKind::Tls, ""}, 0},
        {FtpReply{550, "no"}, 0},
        {Cancelled{}, 0},
        {NoSpace{1, 0}, 1},
        {PathTooLong{"/a"}, 1},
        {Zip{engine::ZipFault{}}, 2},
        {BotCheck{}, 3},
        {NotTheFile{2, 1}, 3},
        {ChecksumMismatch{"MD5"}, 4},
        {FileChanged{}, 4},
    };
    for (const auto& c : cases) {
        const std::string name(kind_name(c.failure.kind()));
        EXPECT_EQ(c.failure.detail.index(), c.part) << name;
    }
    const DownloadFailure full = DiskFull{};
    // get looks through the part to the record and returns null for any other record, whether it
    // lies in another part (Status) or in the same one (NoSpace).
    EXPECT_NE(full.get<DiskFull>(), nullptr);
    EXPECT_EQ(full.get<Status>(), nullptr);
    EXPECT_EQ(full.get<NoSpace>(), nullptr);
    EXPECT_EQ(net::TransportError(Status{503}).get<DiskFull>(), nullptr)
        << "a disk failure is the engine's, never the transport's";
    // Checked when the test is compiled: the transport's error type can't hold the engine's
    // records at all.
    static_assert(!net::TransportError::holds<Zip> && !net::TransportError::holds<Refused>);
    const DownloadFailure refused = service(engine::ServiceFaultKind::NotPremium);
    // ASSERT stops the test on null, since the next check dereferences the pointer.
    ASSERT_NE(refused.get<Refused>(), nullptr);
    EXPECT_EQ(refused.get<Refused>()->error.text, "Realbox");
}

TEST(DownloadFailure, OnlyTheTransportsPassingFailuresAndAServiceThatAsksToWaitAreTriedAgain) {
    struct Case {
        DownloadFailure failure;
        bool retry;
    };
    // Small differences decide: Throttled is tried again while a plain Status 503 is not, and a
    // Connect failure caused by a local address is final. Among service faults, TooManyRequests
    // and HostDown pass with time, NotPremium doesn't.
    const std::vector<Case> cases = {
        {Throttled{429, std::nullopt}, true},
        {ShortBody{}, true},
        {Status{503}, false},
        {Net{net::NetKind::Lost, ""}, true},
        {net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::LocalAddress}), false},
        {service(engine::ServiceFaultKind::TooManyRequests), true},
        {service(engine::ServiceFaultKind::HostDown), true},
        {service(engine::ServiceFaultKind::NotPremium), false},
        {Refused{engine::SiteError{engine::SiteErrorKind::NotTaken, "Filebin", {}}}, false},
        {DiskFull{}, false},
        {SlowConnection{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_retryable(c.failure), c.retry) << failure_log_text(c.failure);
}

}  // namespace
}  // namespace kzo::engine
