// Window requests are typed values; their texts (what logs print, what the IPC's `show` member and the test
// mode send) read to the same request and back, and unknown texts read to none.

#include "app/core/ports/window_request.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kzo::app {
namespace {

TEST(WindowRequests, EveryKindsTextReadsBackToIt) {
    std::set<std::string_view> texts;
    for (int i = 0; i < kWindowKindCount; ++i) {
        const auto kind = static_cast<WindowKind>(i);
        const std::string_view name = window_kind_name(kind);
        EXPECT_TRUE(texts.insert(name).second) << name << " names two kinds";
        if (kind == WindowKind::Named) {
            EXPECT_EQ(window_kind_of(name), std::nullopt) << "show alone is no request";
            continue;
        }
        EXPECT_EQ(window_kind_of(name), kind) << name;
        const WindowRequest request{kind, 7};
        EXPECT_EQ(window_request_of(window_request_text(request), 7), request) << name;
    }
}

TEST(WindowRequests, ShowNamesAreNamedRequestsKeptAsSent) {
    struct Case {
        std::string_view text;
        std::optional<WindowRequest> request;
    };
    const Case cases[] = {
        {"show:options", named_window("options")},
        {"show:menu:1:font", named_window("menu:1:font")},
        {"show:crash-test:hidden-panic", named_window("crash-test:hidden-panic")},
        {"show:", named_window("")},
        {"main", WindowRequest{WindowKind::Main}},
        {"app-move-rename", WindowRequest{WindowKind::MoveRename}},
        {"Main", std::nullopt},
        {"show", std::nullopt},
        {"file-info", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_request_of(c.text), c.request) << c.text;
        if (c.request) {
            EXPECT_EQ(window_request_text(*c.request), c.text);
        }
    }
}

}  // namespace
}  // namespace kzo::app
