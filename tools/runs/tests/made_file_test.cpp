/*
 * Exercises helpers that work on a downloader's argument list and its messages: finding the file
 * an output template led to, collecting media server hosts from text, and reading or replacing the
 * chosen format. The file look-up runs against real files in a temporary folder, with modification
 * times set by hand. The host test swaps process-wide service names and puts them back at its end.
 */
#include "tools/runs/made_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"
#include "tools/runs/service_hosts.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The temporary stream closes at the end of its statement, so no later write can move the time set
// next.
void write_at(const fs::path& path, fs::file_time_type time) {
    std::ofstream(path) << "x";
    fs::last_write_time(path, time);
}

// The stem enters the template unescaped, so a literal percent sign has to be passed doubled.
std::vector<std::string> args_for(const fs::path& folder, const std::string& stem) {
    return {"--newline", "-o", (folder / (stem + ".%(ext)s")).string(), "-f", "best"};
}

TEST(FindMadeFile, TheNewestContainerFileOfTheStem) {
    testing::TempDir dir("made");
    const fs::path d = dir.path();
    const auto now = fs::file_time_type::clock::now();
    // Here the time decides: the .mp4 is ten seconds newer and beats the .webm, which would win a
    // tie.
    write_at(d / "a.webm", now - 10s);
    write_at(d / "a.mp4", now);
    EXPECT_EQ(find_made_file(args_for(d, "a")), d / "a.mp4");
    write_at(d / "b.webm", now);
    write_at(d / "b.mp4", now);
    EXPECT_EQ(find_made_file(args_for(d, "b")), d / "b.webm") << "a tie goes to the later ending";
    write_at(d / "c.3gp", now);
    EXPECT_EQ(find_made_file(args_for(d, "c")), d / "c.3gp");
    // "%%" in the template is one "%" in the name.
    write_at(d / "50% off.mkv", now);
    EXPECT_EQ(find_made_file(args_for(d, "50%% off")), d / "50% off.mkv");
    fs::create_directory(d / "e.mp4");
    EXPECT_EQ(find_made_file(args_for(d, "e")), std::nullopt) << "a folder is no made file";
    EXPECT_EQ(find_made_file(args_for(d, "none")), std::nullopt);
    // The file a.mp4 exists, yet a template without the extension placeholder gives no result.
    EXPECT_EQ(find_made_file({"-o", (d / "a.mp4").string()}), std::nullopt);
    EXPECT_EQ(find_made_file({"-f", "best", "-o"}), std::nullopt);
    EXPECT_EQ(find_made_file({"-o", "a.%(ext)s"}), std::nullopt);
}

TEST(MediaServerHosts, LongHostsOnTheMediaDomainWithThreeDashes) {
    const std::string text =
        "ERROR: unable to download: https://rr3---sn-4g5e6nzl.googlevideo.com/videoplayback?mn=x "
        "(rr1---sn-ab.googlevideo.com) rr---x.googlevideo.com r1--sn-abcdefg.googlevideo.com "
        "ü-rr5---sn-q4fl6n6s.googlevideo.com; rr3---sn-4g5e6nzl.googlevideo.comx";
    // Hosts come in order of appearance. "r1--sn-abcdefg" has only two dashes and is left out; "ü"
    // cannot be part of a host, so that match starts at the dash after it.
    EXPECT_EQ(media_server_hosts(text),
              (std::vector<std::string>{"rr3---sn-4g5e6nzl.googlevideo.com", "rr1---sn-ab.googlevideo.com",
                                        "rr---x.googlevideo.com", "-rr5---sn-q4fl6n6s.googlevideo.com"}));
    EXPECT_TRUE(media_server_hosts("").empty());
    // With a shorter domain the 16-byte floor shows.
    VideoServiceNames names = video_service_names();
    set_video_service_names({names.hosts, "mv.test"});
    // "a---b.mv.test" is 13 bytes and is dropped; "rr1---sn-a.mv.test" is 18 and stays.
    EXPECT_EQ(media_server_hosts("a---b.mv.test rr1---sn-a.mv.test"),
              std::vector<std::string>{"rr1---sn-a.mv.test"});
    // The names outlive this test, so later tests in the process would see "mv.test" without this.
    set_video_service_names(names);
}

TEST(FormatValue, TheTextAfterTheFirstF) {
    const std::vector<std::string> args = {"-o", "x", "-f", "137+140", "-f", "18"};
    EXPECT_EQ(format_value(args), "137+140");
    EXPECT_EQ(with_format_value(args, "136+140"),
              (std::vector<std::string>{"-o", "x", "-f", "136+140", "-f", "18"}));
    const std::vector<std::string> last = {"-o", "x", "-f"};
    EXPECT_EQ(format_value(last), std::nullopt);
    // With nothing after "-f" there is no value to replace, and the list comes back unchanged.
    EXPECT_EQ(with_format_value(last, "18"), last);
    EXPECT_EQ(format_value({}), std::nullopt);
}

}  // namespace
}  // namespace kzo::tools
