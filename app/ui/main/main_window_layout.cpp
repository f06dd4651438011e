/*
 * Accepts the main window's layout call and draws nothing.
 */
#include "app/ui/main/main_window_layout.hpp"

namespace kzo::ui {

void main_window_layout(app::AppCore&, MainWindow&, Ui&, Rect) {}

}  // namespace kzo::ui
