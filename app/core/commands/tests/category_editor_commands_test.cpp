// The commands that open the category editor: Add category opens an empty one unless one is open, a
// category's Properties opens one on it and replaces an open one, each asking for a frame.

#include <gtest/gtest.h>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/tests/command_fixture.hpp"

namespace kzo::app {
namespace {

using testing::CommandCore;

TEST(CategoryEditorCommands, AddOpensOnceAndPropertiesReplaces) {
    CommandCore c;
    EXPECT_TRUE(handled_here(CommandKind::AddCategory));
    EXPECT_TRUE(handled_here(CommandKind::CategoryProps));
    run_command(c.core->command_context(), Command::plain(CommandKind::AddCategory));
    ASSERT_TRUE(c.core->commands.category_editor);
    EXPECT_EQ(c.core->commands.category_editor->category, std::nullopt);
    EXPECT_TRUE(c.core->commands.category_editor->loaded);
    c.core->commands.category_editor->name_text = "typed";
    run_command(c.core->command_context(), Command::plain(CommandKind::AddCategory));
    EXPECT_EQ(c.core->commands.category_editor->name_text, "typed") << "an open editor stays as it is";
    const model::CategoryKind music{model::Category::Music, 0};
    run_command(c.core->command_context(), Command::category(CommandKind::CategoryProps, music));
    ASSERT_TRUE(c.core->commands.category_editor);
    EXPECT_EQ(c.core->commands.category_editor->category, music);
    EXPECT_FALSE(c.core->commands.category_editor->loaded) << "its texts are read when it is shown";
    EXPECT_GT(c.face->repaints.load(), 0);
}

}  // namespace
}  // namespace kzo::app
