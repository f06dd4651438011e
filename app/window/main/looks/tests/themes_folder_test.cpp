// The program's themes folder is the data folder's "themes", and names resolve there.

#include "app/window/main/looks/themes_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "ipc/data_folder.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ThemeLoader, NamesResolveInTheDataFoldersThemes) {
    // The override is taken once per process; this is the only test that sets it.
    static kzo::testing::TempDir data;
    ipc::set_data_folder_override(data.path());
    ASSERT_EQ(themes_folder(), ipc::data_folder().value() / "themes");
    write(*themes_folder() / "sea.toml", "name = \"Sea\"\n");
    std::optional<theme::PywalSource> pywal;
    const auto got = load_theme("sea", pywal);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->theme.name, "Sea");
}

}  // namespace
}  // namespace kzo::window
