#pragma once
// The program's own drop-down list control: the current choice on a button face with a chevron, the list
// as a drop-down popup menu (the owner keeps the keyboard), and keyboard changes without opening it. Items
// may carry 16-point icons, given as plain icon values (a theme icon with its built-in stand-in, a built-in
// picture, a file type), painted on the face for the current item and beside every item of the list.

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "ui/core/context.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::ui::menu {

struct ComboResult {
    bool changed = false;
    std::size_t index = 0;
};

// `items` are source texts, translated when shown or searched; icon i belongs to item i (the list may be
// shorter: the items past its end have none). `key` names the combo inside its window. The caller keeps
// `current` and stores a changed index.
ComboResult combo_box(Ui& ui, Rect r, std::span<const std::string_view> items,
                      std::span<const IconSpec> icons, std::size_t current, bool enabled,
                      std::string_view key);

// The test mode's combo to open: the combo whose key it is opens its list when it is next drawn (once).
// One process-wide slot; a new key replaces the one waiting.
void ask_combo_open(std::string_view key);

// The identity of the combo of `key` in the current window; its click target is this with "button".
Id combo_id(const Ui& ui, std::string_view key);
// The name its list's popup menu runs under.
std::string combo_list_key(Id combo);

}  // namespace kzo::ui::menu
