/*
 * Checks how a DownloadFailure is reduced to a NetworkFailure, a class with a number that holds
 * the HTTP status or 0. One table mixes failures of the engine, wrapped I/O errors and the
 * transport's own.
 */
#include "engine/failure/network_failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/io_error.hpp"

namespace kzo::engine {
namespace {

using net::NetworkClass;
using net::NetworkFailure;

// The engine's records beside the transport's: a bot wall, wrapped I/O errors and local failures.
TEST(NetworkFailure, TheEnginesRecordsByTheirKind) {
    struct Case {
        std::string name;
        DownloadFailure error;
        NetworkFailure expected;
    };
    // BotCheck carries no status here, so its 403 comes from the classifier, while Status{404}
    // hands its own number on.
    const std::vector<Case> cases = {
        {"a bot wall is a 403 answer", fail::BotCheck{}, {NetworkClass::Status, 403}},
        {"a wrapped I/O failure by its kind",
         DownloadFailure::io(platform::IoError::from_errno(ECONNRESET)),
         {NetworkClass::Cut, 0}},
        {"a wrapped I/O end of data",
         DownloadFailure::io(platform::IoError::make(platform::IoErrorKind::UnexpectedEof, "early end")),
         {NetworkClass::CutShort, 0}},
        {"a disk failure is no network trouble", fail::DiskFull{}, {NetworkClass::Other, 0}},
        {"a transport failure by the transport's rule", net::fail::Status{404}, {NetworkClass::Status, 404}},
        {"a lost connection with no cause",
         net::fail::Net{net::NetKind::Lost, ""},
         {NetworkClass::CutShort, 0}},
    };
    // The rows share this line, so the streamed name tells which one broke.
    for (const auto& c : cases) EXPECT_EQ(classify_network_failure(c.error), c.expected) << c.name;
}

}  // namespace
}  // namespace kzo::engine
