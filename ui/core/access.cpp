/*
 * Keeps a flat node list per window in the order the nodes were made, with a map from id to place;
 * the tree's shape lies in the parent ids alone, which the dumps follow recursively. begin_window
 * starts the list with the window's own node at place 0 and makes that window current; node and
 * event then write to the current one. hold puts a window's last record aside before it is
 * described again, and restore_held brings it back.
 */
#include "ui/core/access.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace kzo::ui {

namespace {
// Indexed by the Role value, so the order must match the enum and Unknown must stay last. A
// missing name still compiles and leaves an empty one at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Role::Unknown) + 1> kRoleNames = {
    "window",
    "button",
    "check-box",
    "radio-button",
    "tab",
    "tab-list",
    "combo-box",
    "text-input",
    "multiline-text-input",
    "label",
    "link",
    "list",
    "list-item",
    "list-box-option",
    "tree",
    "tree-item",
    "menu-bar",
    "menu",
    "menu-item",
    "menu-item-check-box",
    "menu-item-radio",
    "progress-indicator",
    "scroll-bar",
    "group",
    "image",
    "unknown",
};

// Escapes quotes, backslashes and line feeds, so a label with line feeds still takes one line of a
// dump.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}
}  // namespace

std::string_view role_name(Role role) {
    return kRoleNames[static_cast<std::size_t>(role)];
}

// Reuses the window's record: nodes, index and events start empty, but the focused id stays until
// set_focused changes it.
void AccessTree::begin_window(ViewportId vp, std::string title, Rect bounds) {
    auto& w = windows_[vp];
    w.nodes.clear();
    w.index.clear();
    w.events.clear();
    AccessNode self;
    self.id = vp;
    self.role = Role::Window;
    self.label = std::move(title);
    self.bounds = bounds;
    w.index[vp] = 0;
    w.nodes.push_back(std::move(self));
    current_ = vp;
}

// A second hold before restore_held does nothing, so describing the window again in the same pass
// cannot replace the saved tree with a half-made one.
void AccessTree::hold(ViewportId vp) {
    auto it = windows_.find(vp);
    if (it == windows_.end() || held_.contains(vp)) return;
    held_.emplace(vp, std::move(it->second));
}

void AccessTree::restore_held() {
    for (auto& [vp, w] : held_) windows_.insert_or_assign(vp, std::move(w));
    held_.clear();
}

// Keeps the window's own node, so a dump still has its first line, and rebuilds the index to
// match.
void AccessTree::clear(ViewportId vp) {
    auto it = windows_.find(vp);
    if (it == windows_.end()) return;
    if (it->second.nodes.size() > 1) it->second.nodes.resize(1);
    it->second.index.clear();
    if (!it->second.nodes.empty()) it->second.index[it->second.nodes.front().id] = 0;
    it->second.events.clear();
}

// The reference points into a growing vector: a later call that adds a node may invalidate it.
// begin_window must come first, as the dumps take place 0 for the window itself.
AccessNode& AccessTree::node(Id id) {
    auto& w = windows_[current_];
    if (auto it = w.index.find(id); it != w.index.end()) return w.nodes[it->second];
    AccessNode n;
    n.id = id;
    w.index[id] = w.nodes.size();
    w.nodes.push_back(std::move(n));
    return w.nodes.back();
}

void AccessTree::event(Id id, AccessEvent ev) {
    windows_[current_].events.emplace_back(id, ev);
}

void AccessTree::set_focused(ViewportId vp, std::optional<Id> id) {
    if (auto it = windows_.find(vp); it != windows_.end()) it->second.focused = id;
}

// Finds hidden nodes too, unlike query.
const AccessNode* AccessTree::find(ViewportId vp, Id id) const {
    auto it = windows_.find(vp);
    if (it == windows_.end()) return nullptr;
    auto at = it->second.index.find(id);
    return at == it->second.index.end() ? nullptr : &it->second.nodes[at->second];
}

// Splits at the first colon, so "label:a:b" looks for the label "a:b". "button" accepts whatever
// label, "button:" needs an empty one.
const AccessNode* AccessTree::query(ViewportId vp, std::string_view q) const {
    auto it = windows_.find(vp);
    if (it == windows_.end()) return nullptr;
    const auto colon = q.find(':');
    const std::string_view role = q.substr(0, colon);
    const bool with_label = colon != std::string_view::npos;
    const std::string_view label = with_label ? q.substr(colon + 1) : std::string_view{};
    for (const auto& n : it->second.nodes) {
        if (n.hidden || role_name(n.role) != role) continue;
        if (!with_label || n.label == label) return &n;
    }
    return nullptr;
}

const std::vector<std::pair<Id, AccessEvent>>& AccessTree::events(ViewportId vp) const {
    static const std::vector<std::pair<Id, AccessEvent>> kNone;
    auto it = windows_.find(vp);
    return it == windows_.end() ? kNone : it->second.events;
}

// Starts at 1 to skip the window's own node. Each shown node scans the whole list for its
// children, and a hidden one drops out with its subtree. At scale 2 an edge at 8.5 pt is written
// as 17.
void AccessTree::places_of(const Window& w, Id parent, float scale, std::string& out) const {
    const Id window_id = w.nodes.front().id;
    for (std::size_t i = 1; i < w.nodes.size(); ++i) {
        const auto& n = w.nodes[i];
        const Id p = n.parent ? n.parent : window_id;
        if (p != parent || n.hidden) continue;
        char box[96];
        std::snprintf(box, sizeof box, " %ld %ld %ld %ld", std::lround(n.bounds.min.x * scale),
                      std::lround(n.bounds.min.y * scale), std::lround(n.bounds.max.x * scale),
                      std::lround(n.bounds.max.y * scale));
        out += std::string(role_name(n.role)) + ' ' + quoted(n.label) + box + '\n';
        places_of(w, n.id, scale, out);
    }
}

// Walks like places_of, indenting two spaces per depth. An unset optional writes nothing; checked
// and expanded write both of their states, selected just the true one.
void AccessTree::dump_children(const Window& w, Id parent, int depth, std::string& out) const {
    const Id window_id = w.nodes.front().id;
    for (std::size_t i = 1; i < w.nodes.size(); ++i) {
        const auto& n = w.nodes[i];
        const Id p = n.parent ? n.parent : window_id;
        if (p != parent || n.hidden) continue;
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += role_name(n.role);
        out += ' ';
        out += quoted(n.label);
        if (!n.author_id.empty()) out += " [" + n.author_id + "]";
        if (!n.value.empty()) out += " value=" + quoted(n.value);
        if (n.num_value) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " num=%g", *n.num_value);
            out += buf;
        }
        if (n.pos_in_set)
            out += " pos=" + std::to_string(n.pos_in_set->first) + "/" + std::to_string(n.pos_in_set->second);
        if (n.checked) out += *n.checked ? " checked" : " unchecked";
        if (n.selected && *n.selected) out += " selected";
        if (n.expanded) out += *n.expanded ? " expanded" : " collapsed";
        if (n.has_popup) out += " has-popup";
        if (n.is_default) out += " default";
        if (!n.enabled) out += " disabled";
        if (w.focused && *w.focused == n.id) out += " focused";
        out += '\n';
        dump_children(w, n.id, depth + 1, out);
    }
}

std::string AccessTree::dump(ViewportId vp) const {
    auto it = windows_.find(vp);
    if (it == windows_.end() || it->second.nodes.empty()) return {};
    const auto& w = it->second;
    const auto& self = w.nodes.front();
    std::string out = std::string(role_name(self.role)) + " " + quoted(self.label);
    if (w.focused && *w.focused == self.id) out += " focused";
    out += '\n';
    dump_children(w, self.id, 1, out);
    return out;
}

// Writes no line for the window itself; an unknown window gives an empty text.
std::string AccessTree::dump_places(ViewportId vp, float pixels_per_point) const {
    auto it = windows_.find(vp);
    if (it == windows_.end() || it->second.nodes.empty()) return {};
    std::string out;
    places_of(it->second, it->second.nodes.front().id, pixels_per_point, out);
    return out;
}

}  // namespace kzo::ui
