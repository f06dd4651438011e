#include "engine/net/transport_error.hpp"

#include <gtest/gtest.h>

#include "engine/net/addresses/local_address.hpp"

namespace kzo::net {
namespace {

// The transport's failure says and decides what the same record said and decided as a download's failure.
TEST(TransportError, EveryRecordKeepsItsTextsAndRetryRule) {
    const std::vector<TransportError> errors = {
        fail::Http{
            std::make_shared<const HttpError>(HttpError{HttpErrorClass::Body, {"reset (os error 104)"}})},
        fail::Http{std::make_shared<const HttpError>(
            HttpError{HttpErrorClass::Connect, {std::string(kLocalAddressRefused)}})},
        fail::Status{404},
        fail::Status{502},
        fail::Throttled{429, std::chrono::seconds{3}},
        fail::BadRange{"bytes 1-2/1"},
        fail::ShortBody{},
        fail::NoRanges{},
        fail::RangesUnavailable{},
        fail::Cancelled{},
        fail::Adapter{AdapterError::down("eth9")},
        fail::FtpReply{421, "busy"},
        fail::FtpReply{550, "no"},
        fail::Net{NetKind::Timeout, "no answer"},
        fail::Net{NetKind::Tls, ""},
        fail::NoCertificates{},
        fail::Certificate{CertRefusal{CertProblem::WrongName, std::nullopt}},
    };
    for (const auto& error : errors) {
        const DownloadError old =
            std::visit([](const auto& record) { return DownloadError(record); }, error.detail);
        EXPECT_EQ(DownloadError(error), old) << "widening keeps the record";
        EXPECT_EQ(error.kind(), old.kind()) << fmt_download_error(old);
        EXPECT_EQ(fmt_transport_error(error), fmt_download_error(old));
        EXPECT_EQ(transport_error_text(error), download_error_text(old)) << fmt_download_error(old);
        EXPECT_EQ(is_retryable(error), is_retryable(old)) << fmt_download_error(old);
    }
}

TEST(TransportError, AnHttpClientFailureIsTheOneValuesHttpKind) {
    const HttpError client{HttpErrorClass::TimedOut, {"no answer in 30 s"}};
    const TransportError error = http_failure(client);
    ASSERT_NE(error.get<fail::Http>(), nullptr);
    EXPECT_EQ(*error.get<fail::Http>()->error, client);
    EXPECT_EQ(DownloadError(error), DownloadError::http(client));
    EXPECT_EQ(fmt_transport_error(error), fmt_download_error(DownloadError::http(client)));
}

TEST(TransportError, HoldsOnlyItsOwnRecords) {
    const TransportError error = fail::Status{503};
    ASSERT_NE(error.get<fail::Status>(), nullptr);
    EXPECT_EQ(error.get<fail::Status>()->code, 503);
    EXPECT_EQ(error.get<fail::Throttled>(), nullptr);
    EXPECT_EQ(error.get<fail::DiskFull>(), nullptr)
        << "a disk failure is the engine's, never the transport's";
    static_assert(!TransportError::holds<fail::Zip> && !TransportError::holds<fail::Refused>);
    static_assert(TransportError::holds<fail::Cancelled>);
}

}  // namespace
}  // namespace kzo::net
