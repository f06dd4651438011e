/*
 * Pins the exact text and numbers a console download reports. Byte counts go through the speed
 * average to a whole number of bytes per second, and that number is shown on a redrawn terminal
 * line or in a JSON event. Paths and failures are turned into output text too. The failure test
 * switches the process-wide interface language, so it has to put English back.
 */
#include "cli/download_progress.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"

using namespace kzo;
using namespace kzo::cli;

namespace {

TEST(ProgressLine, KnownUnknownAndEmptySizes) {
    struct Row {
        std::uint64_t done;
        std::optional<std::uint64_t> size;
        std::uint64_t speed;
        std::string line;
    };
    // The percentage is padded to five characters, so 25.0, 0.0 and 100.0 line up: 1048576 of
    // 4194304 is 25.0%. An unknown size drops the percentage and shows `?`, and a size of zero
    // gives 0.0% instead of a division by zero.
    const Row rows[] = {
        {1048576, 4194304, 524288, "\r 25.0% 1.00 MB / 4.00 MB  0.50 MB/s  conns 3  segs 4   "},
        {1048576, std::nullopt, 0, "\r1.00 MB / ?  0.00 MB/s  conns 3  segs 4   "},
        {0, 0u, 0, "\r  0.0% 0.00 MB / 0.00 MB  0.00 MB/s  conns 3  segs 4   "},
        {4194304, 4194304, 0, "\r100.0% 4.00 MB / 4.00 MB  0.00 MB/s  conns 3  segs 4   "},
    };
    for (const Row& row : rows) EXPECT_EQ(progress_line(row.done, row.size, row.speed, 3, 4), row.line);
}

TEST(ProgressEvent, KeysInByteOrderAndNullSize) {
    std::ostringstream out;
    print_json_line(out, progress_event(10, std::nullopt, 7, 2, 3));
    print_json_line(out, progress_event(10, 20u, 7, 2, 3));
    EXPECT_EQ(out.str(),
              "{\"connections\":2,\"downloaded\":10,\"event\":\"progress\",\"segments\":3,\"size\":null,"
              "\"speed\":7}\n"
              "{\"connections\":2,\"downloaded\":10,\"event\":\"progress\",\"segments\":3,\"size\":20,"
              "\"speed\":7}\n");
}

TEST(SpeedAverage, FirstIntervalAsIsThenWeighted) {
    SpeedAverage a;
    a.add(0, 1000, 1.0);
    EXPECT_DOUBLE_EQ(a.bytes_per_sec, 1000.0);
    // The second interval moved 2000 bytes in one second, so the average becomes 600 + 700 = 1300.
    a.add(1000, 3000, 1.0);
    EXPECT_DOUBLE_EQ(a.bytes_per_sec, 0.3 * 2000 + 0.7 * 1000);
    // Bytes going backwards (a restart) count as none; a zero interval is a millisecond.
    a.add(3000, 10, 0.0);
    EXPECT_DOUBLE_EQ(a.bytes_per_sec, 0.7 * 1300);
    SpeedAverage b;
    b.add(0, 5, 0.0);
    EXPECT_DOUBLE_EQ(b.bytes_per_sec, 5000.0);
}

TEST(SpeedAverage, WholeIsTruncatedAndClamped) {
    SpeedAverage a;
    a.bytes_per_sec = 12.9;
    EXPECT_EQ(a.whole(), 12u);
    a.bytes_per_sec = -3;
    EXPECT_EQ(a.whole(), 0u);
    // Converting a double outside the target's range is undefined in C++, so whole() has to clamp
    // before it converts.
    a.bytes_per_sec = 1e30;
    EXPECT_EQ(a.whole(), std::numeric_limits<std::uint64_t>::max());
}

TEST(PathJsonValue, RefusesPathsThatAreNotUtf8) {
    auto good = path_json_value("/tmp/ünï.bin");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, json::Value("/tmp/ünï.bin"));
    // The byte 0xff never occurs in UTF-8. The hex escape ends at the dot, which is not a hex
    // digit.
    auto bad = path_json_value(std::string("/tmp/\xff.bin"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

// In English a failed download reads as its log does; another language keeps the catalogue's wording.
TEST(ConsoleFailureText, EnglishIsTheFailuresOwnText) {
    net::CertInfo self_signed;
    self_signed.self_signed = true;
    struct Case {
        engine::DownloadFailure failure;
        const char* english;
    };
    const Case cases[] = {
        {net::fail::Status{404}, "server answered 404 Not Found"},
        {net::fail::Certificate{net::CertRefusal{net::CertProblem::Untrusted, self_signed}},
         "the server's certificate is self-signed"},
        {engine::DownloadFailure::http({net::HttpErrorClass::Redirect, {}}), "too many redirects"},
    };
    for (const Case& c : cases) {
        // Set on each pass, because the previous pass left German active.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(console_failure_text(c.failure), c.english);
        i18n::apply_language_choice("de");
        EXPECT_NE(console_failure_text(c.failure), c.english);
    }
    i18n::apply_language_choice("de");
    EXPECT_EQ(console_failure_text(net::fail::Status{404}).find("server answered"), std::string::npos);
    i18n::set_active_language(i18n::kEnglishIndex);
}

}  // namespace
