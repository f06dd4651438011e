#pragma once
// Plug-ins hook into every pass at two fixed points: the input hook sees each window's raw events before
// the pass handles any of them (before Tab moves the focus, before clicks are matched and before
// accessibility actions are added), and the end hook runs once after the ui closure (and its rerun after a
// discard) with the main window's root area, before windows are closed, drawn and swapped. The context keeps
// at most one plug-in of each type, in the order they were first asked for, for its whole life.

#include <string_view>
#include <utility>
#include <vector>

#include "ui/core/id.hpp"
#include "ui/core/input.hpp"

namespace kzo::ui {

class Context;
class Ui;

class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string_view debug_name() const = 0;
    // Once, when the plug-in is added.
    virtual void setup(Context&) {}
    // Window thread, every pass, for every window that has a native window: its raw events, in order.
    virtual void on_input(Context&, ViewportId, std::vector<Event>&) {}
    virtual void on_end_pass(Ui&) {}
};

struct MenuKeySplit {
    std::vector<Event> menu;    // typed text, and key presses (repeats too) without Ctrl or the command key
    std::vector<Event> window;  // everything else: releases, Ctrl combinations, pointer, wheel, focus, paste
};
// What an open popup menu takes from a window's input; both lists keep the order of arrival.
MenuKeySplit split_menu_key_events(std::vector<Event> events);

}  // namespace kzo::ui
