// What the General page hands to the browser panels window: the size snapped to one of the three offered,
// the style from the two stored switches.

#include "app/core/view/options.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

TEST(PanelsRequest, TakesTheOfferedSizesAndTheStyleTheSwitchesGive) {
    struct Case {
        std::uint16_t scale;
        bool compact, full;
        std::uint16_t shown_scale;
        std::uint8_t style;
    };
    for (const Case c :
         {Case{80, false, false, 80, 0}, Case{120, false, true, 120, 1}, Case{90, true, true, 100, 2},
          Case{0, true, false, 100, 2}, Case{100, false, false, 100, 0}}) {
        model::Settings s = model::default_settings();
        s.video_panel_scale = c.scale;
        s.video_panel_compact = c.compact;
        s.video_panel_full = c.full;
        s.video_panel_sites = "a.example\nb.example";
        const PanelsRequest r = panels_request(s);
        EXPECT_EQ(r.scale, c.shown_scale) << c.scale;
        EXPECT_EQ(r.style, c.style) << c.scale;
        EXPECT_EQ(r.sites, "a.example\nb.example");
        EXPECT_TRUE(r.entry.empty());
    }
}

}  // namespace
}  // namespace kzo::app
