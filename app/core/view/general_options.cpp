#include "app/core/view/options.hpp"

namespace kzo::app {

PanelsRequest panels_request(const model::Settings& s) {
    PanelsRequest r;
    r.sites = s.video_panel_sites;
    const std::uint16_t scale = s.video_panel_scale;
    r.scale = scale == 80 || scale == 100 || scale == 120 ? scale : 100;
    r.on = s.video_panel;
    // Compact wins over full when both are stored.
    r.style = s.video_panel_compact ? 2 : s.video_panel_full ? 1 : 0;
    return r;
}

}  // namespace kzo::app
