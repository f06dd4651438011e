/*
 * Builds small accessibility trees by hand and checks what can be read back from them: the text
 * dump, the boxes in pixels and the lookup by role and label. In each test `begin_window` comes
 * first and `node` then makes or finds nodes by id.
 */
#include "ui/core/access.hpp"

#include <gtest/gtest.h>

namespace kzo::ui {
namespace {

TEST(AccessTree, DumpIndentsChildrenAndListsStatesInAFixedOrder) {
    AccessTree t;
    const ViewportId vp = Id::from("w");
    t.begin_window(vp, "Add \"URL\"", {});
    const Id list = Id::from("list");
    auto& l = t.node(list);
    l.role = Role::List;
    l.label = "Downloads";
    l.author_id = "downloads";
    auto& item = t.node(Id::from("row1"));
    // The parent link is what indents this row one level deeper; nodes without one sit directly
    // below the window.
    item.parent = list;
    item.role = Role::ListItem;
    item.label = "a.zip";
    item.selected = true;
    item.pos_in_set = {{1, 3}};
    auto& box = t.node(Id::from("box"));
    box.role = Role::CheckBox;
    box.label = "Use authorization";
    // An explicit false prints as "unchecked"; the list and the combo box never set it and print
    // nothing.
    box.checked = false;
    box.enabled = false;
    auto& hidden = t.node(Id::from("hidden"));
    hidden.role = Role::Button;
    // Left out of the expected dump altogether.
    hidden.hidden = true;
    auto& combo = t.node(Id::from("combo"));
    combo.role = Role::ComboBox;
    combo.label = "Type";
    combo.value = "Any";
    combo.expanded = false;
    combo.has_popup = true;
    t.set_focused(vp, Id::from("combo"));
    EXPECT_EQ(t.dump(vp),
              "window \"Add \\\"URL\\\"\"\n"
              "  list \"Downloads\" [downloads]\n"
              "    list-item \"a.zip\" pos=1/3 selected\n"
              "  check-box \"Use authorization\" unchecked disabled\n"
              "  combo-box \"Type\" value=\"Any\" collapsed has-popup focused\n");
}

TEST(AccessTree, NodeIsMadeOnceAndRebuiltEachPass) {
    AccessTree t;
    const ViewportId vp = Id::from("w");
    t.begin_window(vp, "W", {});
    t.node(Id::from("b")).label = "first";
    // The second call with the same id returns the same node, so its label "first" is still there.
    t.node(Id::from("b")).role = Role::Button;
    EXPECT_EQ(t.dump(vp), "window \"W\"\n  button \"first\"\n");
    // Starting the window again drops the nodes of the previous pass.
    t.begin_window(vp, "W", {});
    EXPECT_EQ(t.dump(vp), "window \"W\"\n");
    EXPECT_TRUE(t.dump(Id::from("never")).empty());
}

TEST(AccessTree, PlacesGiveEachShownNodesBoxInPixelsInTreeOrder) {
    AccessTree t;
    const ViewportId vp = Id::from("w");
    t.begin_window(vp, "W", {});
    const Id list = Id::from("list");
    auto& l = t.node(list);
    l.role = Role::List;
    l.label = "Columns";
    l.bounds = {{11, 30}, {243, 272}};
    auto& hidden = t.node(Id::from("hidden"));
    hidden.role = Role::Button;
    hidden.hidden = true;
    auto& box = t.node(Id::from("box"));
    box.parent = list;
    box.role = Role::CheckBox;
    box.label = "Say \"hi\"";
    box.bounds = {{17.2f, 85}, {30.2f, 98}};
    // Edges are multiplied by 1.25 and rounded: 11 gives 13.75 and so 14, 30 gives 37.5 and so 38,
    // 98 gives 122.5 and so 123. The hidden button has no line.
    EXPECT_EQ(t.dump_places(vp, 1.25f),
              "list \"Columns\" 14 38 304 340\n"
              "check-box \"Say \\\"hi\\\"\" 22 106 38 123\n");
    EXPECT_TRUE(t.dump_places(Id::from("never"), 1).empty());
}

TEST(AccessTree, QueryMatchesRoleAndLabelAndSkipsHidden) {
    AccessTree t;
    const ViewportId vp = Id::from("w");
    t.begin_window(vp, "W", {});
    auto& a = t.node(Id::from("a"));
    a.role = Role::Button;
    a.label = "OK";
    a.hidden = true;
    auto& b = t.node(Id::from("b"));
    b.role = Role::Button;
    b.label = "OK";
    auto& c = t.node(Id::from("c"));
    c.role = Role::Label;
    c.label = "OK";
    ASSERT_NE(t.query(vp, "button:OK"), nullptr);
    // The hidden node has the same role and label and was made first, yet it is passed over.
    EXPECT_EQ(t.query(vp, "button:OK")->id, Id::from("b"));
    // A role without a label matches on the role alone.
    EXPECT_EQ(t.query(vp, "label")->id, Id::from("c"));
    EXPECT_EQ(t.query(vp, "button:Cancel"), nullptr);
    // Labels are compared with regard to case.
    EXPECT_EQ(t.query(vp, "button:ok"), nullptr);
}

}  // namespace
}  // namespace kzo::ui
