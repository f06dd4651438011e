/*
 * Exercises the making, keeping and renewing of the key and certificate against real files in
 * temporary folders. The current day is passed in as a number, so expiry is tested without waiting
 * or touching the clock. In the longer tests a call to `load_or_make_certificate` works on the
 * files the previous call left in the folder, so the order of the steps matters. Smaller tables
 * cover the date arithmetic, the `cert.json` record and the computer name.
 */
#include "remote/certificate.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::remote {
namespace {

namespace fs = std::filesystem;

// The calls that should succeed share this one list, so a changed fingerprint comes from the day
// or the files and not from other names.
const std::vector<std::string> kNames{"localhost", "kzo-box", "127.0.0.1"};

TEST(Certificate, DaysAndDates) {
    // Days count from 1970-01-01 and may be negative. For 11016: 30 years of 365 days plus 7 leap
    // days make 10957, which is 2000-01-01, and 59 days more reach 29 February.
    EXPECT_EQ(civil_from_days(0), (CivilDate{1970, 1, 1}));
    EXPECT_EQ(civil_from_days(-1), (CivilDate{1969, 12, 31}));
    EXPECT_EQ(civil_from_days(11016), (CivilDate{2000, 2, 29}));
    EXPECT_EQ(civil_from_days(19723), (CivilDate{2024, 1, 1}));
    // The real clock is only required to be past 2024-01-01.
    EXPECT_GT(day_number_today(), 19723);
}

TEST(Certificate, MadeRecords) {
    // Blanks and unknown fields are accepted, and so is an array holding just the number. A quoted
    // number, a fraction, a repeated `until`, text after the object, a missing field or a bare
    // number gives no date.
    struct Case {
        std::string text;
        std::optional<std::int64_t> until;
    } cases[] = {{R"({"until":20500})", 20500},
                 {R"( { "until" : 20500 , "x": 1 } )", 20500},
                 {"[20500]", 20500},
                 {R"({"until":"20500"})", std::nullopt},
                 {R"({"until":20500.5})", std::nullopt},
                 {R"({"until":1,"until":2})", std::nullopt},
                 {R"({"until":1} x)", std::nullopt},
                 {"{}", std::nullopt},
                 {"20500", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(read_made_record(c.text), c.until) << c.text;
}

TEST(Certificate, ComputerName) {
    // The name is trimmed and lowercased. 63 characters is the longest label DNS allows, so 64
    // gives none, as blanks do.
    struct Case {
        std::string value;
        std::optional<std::string> name;
    } cases[] = {{"  Desk-PC  ", "desk-pc"},
                 {std::string(63, 'a'), std::string(63, 'a')},
                 {std::string(64, 'a'), std::nullopt},
                 {"   ", std::nullopt}};
    for (const Case& c : cases) {
        setenv("COMPUTERNAME", c.value.c_str(), 1);
        EXPECT_EQ(read_computer_name(), c.name) << c.value;
    }
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run later.
    unsetenv("COMPUTERNAME");
}

TEST(Certificate, MadeKeptAndRenewed) {
    testing::TempDir dir("certificate");
    const fs::path folder = dir.path() / "remote";
    const std::int64_t today = 20000;
    auto made = load_or_make_certificate(folder, kNames, today);
    ASSERT_TRUE(made) << start_failure_log_text(made.error());
    EXPECT_EQ(made->fingerprint.size(), 95u);
    // The fingerprint is taken over the bytes of `cert.der` as stored.
    EXPECT_EQ(made->fingerprint, fingerprint_of(*platform::read_file(folder / "cert.der")));
    // A new certificate is recorded to end 800 days after the day passed in: 20000 + 800.
    EXPECT_EQ(*platform::read_file(folder / "cert.json"), R"({"until":20800})");
    struct stat st {};
    ASSERT_EQ(::stat((folder / "key.der").c_str(), &st), 0);
    // The mask drops the file type bits; only the owner may read or write the key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // 31 days left: kept; 30: renewed.
    auto kept = load_or_make_certificate(folder, kNames, 20800 - 31);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->fingerprint, made->fingerprint);
    auto renewed = load_or_make_certificate(folder, kNames, 20800 - 30);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->fingerprint, made->fingerprint);
    // The new end counts from the day of renewal, not from the old end: 20770 + 800 = 21570.
    EXPECT_EQ(*platform::read_file(folder / "cert.json"), R"({"until":21570})");
    // A missing key is made anew; a refused pair is replaced in the same start.
    fs::remove(folder / "key.der");
    // The day stays at 20770 from here on, when 800 days are left, so only the damaged files can
    // cause a new pair.
    auto again = load_or_make_certificate(folder, kNames, 20800 - 30);
    ASSERT_TRUE(again);
    EXPECT_NE(again->fingerprint, renewed->fingerprint);
    ASSERT_TRUE(platform::write_text_file(folder / "cert.der", "not a certificate"));
    auto replaced = load_or_make_certificate(folder, kNames, 20800 - 30);
    ASSERT_TRUE(replaced) << start_failure_log_text(replaced.error());
    EXPECT_NE(replaced->fingerprint, fingerprint_of("not a certificate"));
}

// The end dates at the ends of the signed range: the earliest is long past and renews, the latest keeps.
TEST(Certificate, EndDatesAtTheRangesEndsAreCompared) {
    // Subtracting today from the end date would overflow in the first two cases:
    // -9223372036854775000 is only 808 above the smallest 64-bit value, and 20000 would be taken
    // away. The comparison has to avoid that step.
    struct Case {
        const char* until;
        bool kept;
    } cases[] = {
        {"-9223372036854775808", false}, {"-9223372036854775000", false}, {"9223372036854775807", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.until);
        testing::TempDir dir("certificate");
        const fs::path folder = dir.path() / "remote";
        auto made = load_or_make_certificate(folder, kNames, 20000);
        ASSERT_TRUE(made);
        // Only the record is rewritten; the key and certificate stay valid, so the end date alone
        // decides.
        ASSERT_TRUE(
            platform::write_text_file(folder / "cert.json", std::string("{\"until\":") + c.until + "}"));
        auto next = load_or_make_certificate(folder, kNames, 20000);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->fingerprint == made->fingerprint, c.kept);
        // A kept pair leaves its record as it was; a renewed one gets 20000 + 800.
        EXPECT_EQ(*platform::read_file(folder / "cert.json"),
                  c.kept ? std::string("{\"until\":") + c.until + "}" : std::string(R"({"until":20800})"));
    }
}

TEST(Certificate, ANameOutsideAsciiWritesNothing) {
    testing::TempDir dir("certificate");
    // The second name holds a two-byte UTF-8 letter, and one such name is enough to fail the whole
    // list.
    auto made = load_or_make_certificate(dir.path() / "remote", {"localhost", "b\xc3\xbcro"}, 20000);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().step, StartFailure::Step::NotADnsName);
    EXPECT_EQ(start_failure_log_text(made.error()), "the name \"b\xc3\xbcro\" is not a DNS name");
    // The names are checked before a key is stored, so no key is left without a certificate.
    EXPECT_FALSE(fs::exists(dir.path() / "remote" / "key.der"));
}

// A folder or file the system refuses is the step's failure with the system's words, which the log and
// the page show as they are.
TEST(Certificate, TheSystemsRefusalNamesItsStep) {
    using Step = StartFailure::Step;
    struct Case {
        const char* name;
        const char* in_the_way;  // a file at the folder, or a folder at one of its files
        bool folder;
        Step step;
    } cases[] = {{"the folder is a file", "remote", false, Step::Folder},
                 {"key.der is a folder", "remote/key.der", true, Step::Files},
                 {"cert.json is a folder", "remote/cert.json", true, Step::Files}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir("certificate");
        const fs::path blocker = dir.path() / c.in_the_way;
        fs::create_directories(blocker.parent_path());
        // The child keeps the folder from being removed the way an empty one could be, so the path
        // stays blocked.
        if (c.folder)
            fs::create_directories(blocker / "inside");
        else
            ASSERT_TRUE(platform::write_text_file(blocker, "x"));
        auto made = load_or_make_certificate(dir.path() / "remote", kNames, 20000);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().step, c.step);
        EXPECT_FALSE(made.error().io.text.empty());
        // For these two steps the I/O words are the whole text, without a sentence around them.
        EXPECT_EQ(start_failure_log_text(made.error()), made.error().io.text);
        EXPECT_EQ(start_failure_text(made.error()), made.error().io.text);
    }
}

}  // namespace
}  // namespace kzo::remote
