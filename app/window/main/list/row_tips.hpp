#pragma once
// The tips of the list's cells, and the date texts they and the date cells use.

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_frame.hpp"
#include "model/item.hpp"

namespace kzo::window::list_detail {

// The last 12 lines of the download's log, oldest first, each "{time}  {text}", the text as shown_log_line
// shows it.
std::string log_excerpt(const model::Item& item);
// The tip of one cell; empty for none. `shortened`: the painted text was cut.
std::string cell_tip(const ListCall& call, std::size_t row, const ListRow& r, std::size_t column,
                     bool shortened);

}  // namespace kzo::window::list_detail

namespace kzo::window {
// A tip's date text: as the date cells read it, isolated left to right unless in English's own form.
std::string date_text(std::chrono::system_clock::time_point when);
}  // namespace kzo::window
