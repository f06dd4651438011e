// Categories in the real program under a private X display: a .zip added from the command line with no
// folder of its own files under Compressed, lands in the Compressed folder beside the downloads (made for
// it), whole, and its row reads as finished with that folder; a category made in the category editor takes
// the next .iso download into its own folder.

#include <filesystem>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/part/checksum.hpp"
#include "ipc/client.hpp"
#include "testing/nginx_server.hpp"
#include "testing/release_world.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, AZipFromTheCommandLineLandsInTheCompressedFolder) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // A real archive: the archive test after the download finds it whole.
    kzo::testing::TempDir packing{"zip-content"};
    ASSERT_TRUE(platform::write_text_file(packing.path() / "data.bin",
                                          kzo::testing::random_bytes(2 * 1024 * 1024 + 5, 31)));
    const std::string bytes = kzo::testing::zip_folder(packing.path(), {"data.bin"});
    ASSERT_GT(bytes.size(), 2u * 1024 * 1024) << "zip made no archive";
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "bundle.zip", bytes));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    const auto added = run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/bundle.zip"), "--silent"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    const std::filesystem::path folder = home.path() / "Downloads" / "Compressed";
    const std::filesystem::path file = folder / "bundle.zip";
    ASSERT_TRUE(eventually(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(file, ec) == bytes.size() && !ec;
        },
        60s, 50ms))
        << log_text();
    const auto hash = engine::hash_file_hex(file, model::HashAlgo::Sha256);
    ASSERT_TRUE(hash) << hash.error().text;
    EXPECT_EQ(*hash, kzo::testing::sha256_hex(bytes)) << "the saved file differs from the served one";
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Downloads" / "bundle.zip"));

    // The row says it is finished, in the folder of its category.
    std::string row;
    EXPECT_TRUE(eventually(
        [&] {
            row = line_with(access(), "list-item \"Web, bundle.zip");
            return row.find(", Complete, ") != std::string::npos &&
                   row.find(folder.string()) != std::string::npos;
        },
        30s, 100ms))
        << row << "\n"
        << access();
    exit_program(*program);
}

TEST_F(WindowProgram, ACategoryMadeInTheEditorTakesTheNextIsoIntoItsFolder) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(300 * 1024 + 7, 5);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "disc.iso", bytes));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    ipc::IpcRequest request;
    request.show = "category-add";
    ipc::ClientOptions options;
    options.endpoint_file = data / "ipc.json";
    ASSERT_TRUE(ipc::send_ipc_request(request, std::nullopt, options));
    ASSERT_TRUE(wait_for_window("Add category", true, 30s)) << program->log();
    const std::string editor = windows_titled("Add category", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", editor}));
    ASSERT_TRUE(eventually(
        [&] { return access("category-edit").find("text-input \"Name:\" focused") != std::string::npos; },
        30s, 100ms))
        << access("category-edit");
    // A folder of its own, as the folder chooser would give one: it is not made for the category.
    const std::filesystem::path folder = home.path() / "images";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", "Disc images"}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Tab"}));
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", "*.ISO, img"}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Tab"}));
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", folder.string()}));
    ASSERT_TRUE(eventually(
        [&] {
            return access("category-edit").find("value=\"" + folder.string() + "\"") != std::string::npos;
        },
        30s, 100ms))
        << access("category-edit");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    EXPECT_TRUE(eventually([&] { return windows_titled("Add category", true).empty(); }, 30s, 100ms))
        << "OK closes the editor";
    // The tree shows the new category.
    ASSERT_TRUE(eventually([&] { return access().find("Disc images") != std::string::npos; }, 30s, 100ms))
        << access();

    const auto added = run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/disc.iso"), "--silent"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    const std::filesystem::path file = folder / "disc.iso";
    ASSERT_TRUE(eventually(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(file, ec) == bytes.size() && !ec;
        },
        60s, 50ms))
        << log_text();
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Downloads" / "Compressed" / "disc.iso"));
    exit_program(*program);
    // The category is kept with the list.
    const auto saved = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("Disc images"), std::string::npos);
    EXPECT_NE(saved->find("ISO img"), std::string::npos) << "the types in their one form";
}

}  // namespace
}  // namespace kzo::window::start_testing
