// Everything read from downloaded bytes, fed mutations of good inputs: no crash, a record or a refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/installers/installers.hpp"
#include "tools/helpers/openpgp.hpp"
#include "tools/helpers/releases/release_records.hpp"
#include "tools/helpers/unpack.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

// Makes one random change to a copy of the text: a byte overwritten, the end cut off, or one to
// four copies of a random byte put in. The cut keeps fewer bytes than there were and may leave
// none. An empty text goes back as it is, because taking a remainder by its size would divide by
// zero.
std::string mutate(std::string s, std::mt19937& rng) {
    if (s.empty()) return s;
    switch (rng() % 3) {
        case 0:
            s[rng() % s.size()] = static_cast<char>(rng() % 256);
            break;
        case 1:
            s.resize(rng() % s.size());
            break;
        default:
            s.insert(rng() % s.size(), std::string(1 + rng() % 4, static_cast<char>(rng() % 256)));
    }
    return s;
}

TEST(OutsideBytes, ReleaseAnswersListsAndArmourNeverCrash) {
    const std::string api =
        R"({"tag_name": "2025.10.22", "assets": [{"name": "SHA2-256SUMS", "browser_download_url": "https://h/a", "digest": "sha256:00"}]})";
    const std::string index = R"([{"version": "v26.11.0", "files": ["linux-x64"], "lts": "Jod"}])";
    // Laid out as a checksum list has it: 64 hex digits, two spaces, the file name.
    const std::string sums = std::string(64, 'a') + "  yt-dlp_linux.zip\n";
    const std::string armour =
        "-----BEGIN PGP SIGNATURE-----\nComment: x\n\niQEz\n=AAAA\n-----END PGP SIGNATURE-----\n";
    // The fixed seed gives the same run of numbers each time, so a crash can be met again by
    // running the test again.
    std::mt19937 rng(5);
    // Each call damages a fresh copy of the good text, so changes do not pile up over the rounds.
    // The answers are dropped, since a record and a refusal are equally fine here.
    for (int i = 0; i < 3000; ++i) {
        (void)deserialize_api_release(mutate(api, rng));
        (void)deserialize_release(mutate(api, rng));
        (void)choose_node_release(mutate(index, rng), "linux-x64");
        (void)find_checksum(mutate(sums, rng), "yt-dlp_linux.zip");
        (void)dearmour(mutate(armour, rng), "SIGNATURE");
        (void)read_packets(mutate(std::string("\xC2\x01\x04\x88\x01\x05", 6), rng));
    }
}

TEST(OutsideBytes, DamagedArchivesStayInsideTheirFolder) {
    testing::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src / "_internal");
    {
        std::ofstream(src / "yt-dlp_linux") << "#!/bin/sh\n";
        std::ofstream(src / "_internal" / "lib") << std::string(2000, 'x');
    }
    const std::string zip = testing::zip_folder(src, {"yt-dlp_linux", "_internal"});
    const std::string tar = testing::tar_xz_folder(src, {"yt-dlp_linux", "_internal"});
    // mutate hands an empty text back unchanged, so with an empty ZIP the odd rounds would damage
    // nothing.
    ASSERT_FALSE(zip.empty());
    std::mt19937 rng(9);
    for (int i = 0; i < 300; ++i) {
        // A folder for each round keeps what one damaged archive left behind from getting in the
        // way of the next.
        const fs::path into = dir.path() / "out" / std::to_string(i);
        (void)unpack_archive(mutate(i % 2 ? zip : tar, rng), into);
    }
    // Nothing was written beside the staging folders.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "src" || entry.path().filename() == "out") << entry.path();
}

}  // namespace
}  // namespace kzo::tools
