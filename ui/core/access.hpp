#pragma once
// The accessibility tree: nodes the widgets describe each pass, one list per window, rebuilt every pass and
// dumped as text (one node per line, indented under its parent) for tests and review; its places (each
// node's box in the window's pixels) for tests that press on a real window where a node lies.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/core/geometry.hpp"
#include "ui/core/id.hpp"

namespace kzo::ui {

enum class Role : std::uint8_t {
    Window,
    Button,
    CheckBox,
    RadioButton,
    Tab,
    TabList,
    ComboBox,
    TextInput,
    MultilineTextInput,
    Label,
    Link,
    List,
    ListItem,
    ListBoxOption,
    Tree,
    TreeItem,
    MenuBar,
    Menu,
    MenuItem,
    MenuItemCheckBox,
    MenuItemRadio,
    ProgressIndicator,
    ScrollBar,
    Group,
    Image,
    Unknown,
};
// "window", "button", "check-box" ...
std::string_view role_name(Role role);

enum class AccessEvent : std::uint8_t { Click, FocusGained, ValueChanged };

struct AccessNode {
    Id id;
    Id parent;  // zero: under the window node
    Role role = Role::Unknown;
    std::string label, value, author_id;
    Rect bounds;  // pt, window-relative
    bool enabled = true, hidden = false, has_popup = false, is_default = false;
    std::optional<bool> checked, selected, expanded;
    std::optional<std::pair<int, int>> pos_in_set;
    std::optional<Id> active_descendant;
    std::optional<double> num_value, num_min, num_max;
};

class AccessTree {
  public:
    // The node of `id` in the current window, made on first use this pass.
    AccessNode& node(Id id);
    void event(Id id, AccessEvent ev);
    const AccessNode* find(ViewportId vp, Id id) const;
    // The first visible node whose "role:label" or "role" matches the query ("button:OK"), in tree order.
    const AccessNode* query(ViewportId vp, std::string_view q) const;
    std::string dump(ViewportId vp) const;
    // One line per shown node, in tree order: its role, quoted label and box in the window's pixels at
    // `pixels_per_point`, left top right bottom (`check-box "Size" 17 85 30 98`).
    std::string dump_places(ViewportId vp, float pixels_per_point) const;
    const std::vector<std::pair<Id, AccessEvent>>& events(ViewportId vp) const;

    // Used by the context.
    void begin_window(ViewportId vp, std::string title, Rect bounds);
    void set_current(ViewportId vp) { current_ = vp; }
    void set_focused(ViewportId vp, std::optional<Id> id);
    void clear(ViewportId vp);
    void forget(ViewportId vp) { windows_.erase(vp); }
    // A window that keeps its last frame this pass keeps its last tree too: held before the pass describes
    // it again (once a pass), back in place at the pass's end.
    void hold(ViewportId vp);
    void restore_held();

  private:
    struct Window {
        std::vector<AccessNode> nodes;                      // the window's own node first
        std::unordered_map<Id, std::size_t, IdHash> index;  // node id -> place in nodes
        std::optional<Id> focused;
        std::vector<std::pair<Id, AccessEvent>> events;
    };
    void dump_children(const Window& w, Id parent, int depth, std::string& out) const;
    void places_of(const Window& w, Id parent, float scale, std::string& out) const;

    std::map<ViewportId, Window> windows_;
    std::map<ViewportId, Window> held_;
    ViewportId current_;
};

}  // namespace kzo::ui
