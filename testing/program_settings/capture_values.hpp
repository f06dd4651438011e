#pragma once
// The thirteen capture and video-panel values of any settings record that names them alike (the program's
// and the browser host's), as one compact JSON object in the settings' key order; only the browsers switched
// off are listed, as a browser switched on captures like one without an entry.

#include <string>
#include <utility>
#include <vector>

#include "json/codec.hpp"
#include "json/writer.hpp"

namespace kzo::testing {

template <class Settings>
std::string capture_values_json(const Settings& s) {
    std::vector<std::pair<std::string, bool>> off;
    for (const auto& b : s.browsers)
        if (!b.second) off.push_back(b);
    json::Writer w;
    w.begin_object();
    w.key("advanced_integration");
    w.bool_value(s.advanced_integration);
    w.key("browsers");
    json::write(off, w);
    w.key("auto_types");
    w.string_value(s.auto_types);
    w.key("excluded_sites");
    w.string_value(s.excluded_sites);
    w.key("excluded_addresses");
    json::write(s.excluded_addresses, w);
    w.key("video_panel");
    w.bool_value(s.video_panel);
    w.key("video_panel_sites");
    w.string_value(s.video_panel_sites);
    w.key("video_panel_compact");
    w.bool_value(s.video_panel_compact);
    w.key("video_panel_full");
    w.bool_value(s.video_panel_full);
    w.key("video_panel_scale");
    w.unsigned_value(s.video_panel_scale);
    w.key("capture_opened");
    w.bool_value(s.capture_opened);
    w.key("capture_min_kb");
    w.unsigned_value(s.capture_min_kb);
    w.key("torrent_handler");
    json::write(s.torrent_handler, w);
    w.end_object();
    return w.take_text();
}

}  // namespace kzo::testing
