#include "testing/program_settings/program_settings.hpp"

#include <algorithm>

#include "app/model/builtin_lists.hpp"
#include "app/model/load_at_start.hpp"
#include "json/codec.hpp"
#include "json/writer.hpp"

namespace kzo::testing {

std::string program_capture_values(const std::filesystem::path& list) {
    model::Settings s = model::load_settings_at_start(list).value_or(model::default_settings());
    // What the program's start applies to a list that read.
    if (model::load_settings_at_start(list)) model::upgrade_builtin_lists(s);
    // A browser switched on captures as one without an entry: only those switched off tell.
    std::erase_if(s.browsers, [](const model::NamedSwitch& b) { return b.second; });
    json::Writer w;
    w.begin_object();
    w.key("advanced_integration");
    w.bool_value(s.advanced_integration);
    w.key("browsers");
    json::write(s.browsers, w);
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
