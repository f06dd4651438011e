#include "model/devices_file.hpp"

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

TEST(DevicesFile, ReadingAtStart) {
    testing::TempDir dir;
    auto path = dir.path() / "remote" / "devices.json";
    std::filesystem::create_directories(path.parent_path());
    const std::string hash(64, 'a');
    struct Case {
        std::string_view name;
        std::string text;
        std::size_t devices;
    };
    const Case cases[] = {
        {"two devices, object and array form",
         R"([{"id":"d1","name":"Phone","added":1,"seen":2,"hash":")" + hash +
             R"(","x":1},["d2","Tab",3,4,")" + hash + R"("]])",
         2},
        {"the second lacks hash: none at all",
         R"([{"id":"d1","name":"P","added":1,"seen":2,"hash":"h"},{"id":"d2","name":"T","added":1,"seen":2}])",
         0},
        {"a four-element device", R"([["d","n",1,2]])", 0},
        {"white space only", "  \n", 0},
        {"an object, not an array", R"({"id":"d"})", 0},
        {"empty array", "[]", 0},
        {"repeated key", R"([{"id":"d","id":"e","name":"n","added":1,"seen":2,"hash":"h"}])", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::write_text_file(path, c.text));
        EXPECT_EQ(model::load_devices_at_start(path).size(), c.devices) << c.name;
        EXPECT_TRUE(std::filesystem::exists(path)) << "never moved: " << c.name;
    }
    ASSERT_TRUE(platform::write_text_file(path, R"([["d2","Tab",3,-4,"h"]])"));
    EXPECT_EQ(model::load_devices_at_start(path), (std::vector<model::Device>{{"d2", "Tab", 3, -4, "h"}}));
    EXPECT_TRUE(model::load_devices_at_start(dir.path() / "none.json").empty());
    EXPECT_TRUE(model::load_devices_at_start(std::nullopt).empty());
}

}  // namespace
}  // namespace kzo
