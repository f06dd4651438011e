// The download list's queue column, 20 points wide at first, shows its one-letter head whole ("W" in German),
// never "...": in English and German, at two sizes, in the stand-in face and the system's faces.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/main/list/list_columns.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;
using S = model::DownloadStatus;

TEST(ListHeaderFit, TheQueueColumnShowsItsLetter) {
    for (const auto& [language, ppp, system_faces] : testing::kFitCases) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) + (system_faces ? " system" : ""));
        const kit_testing::LanguageScope in(language);
        fonts::reset_fonts_for_tests();
        MainHarness m({.native_ppp = ppp, .root_size = {1400, 600}});
        testing::use_faces(m.h, system_faces);
        m.with_items({main_testing::download(1, "setup.exe", S::Queued)});
        m.settle();
        m.run(2);
        const std::vector<testing::PaintedText> texts = testing::painted_texts(m.h, Context::root());
        const std::string first(column_caption(0));
        const auto head = std::ranges::find(texts, first, &testing::PaintedText::text);
        ASSERT_NE(head, texts.end()) << first;
        const std::string letter(column_caption(app::kQueueColumn));
        const auto queue = std::ranges::find_if(texts, [&](const testing::PaintedText& t) {
            return t.pos.y == head->pos.y && t.painted.min.x > head->painted.max.x;
        });
        ASSERT_NE(queue, texts.end());
        EXPECT_EQ(queue->text, letter) << "the head right of " << first;
    }
    fonts::reset_fonts_for_tests();
}

}  // namespace
}  // namespace kzo::window
