#pragma once
// A window's look as its tests keep it: seen in Arabic or in the language already set, at one screen scale,
// and compared with its golden access tree, shapes and picture under one name.

#include <optional>
#include <string>
#include <string_view>

#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::testing {

// Arabic for the scope's life when asked for, the language already set otherwise.
class ArabicScope {
  public:
    explicit ArabicScope(bool arabic) {
        if (arabic) language_.emplace("ar");
    }

  private:
    std::optional<kit_testing::LanguageScope> language_;
};

// The golden files' name: "dialogs/about" in Arabic at 1.25 is "dialogs/about_ar_ppp1.25".
inline std::string look_name(std::string_view base, float ppp, bool arabic) {
    return std::string(base) + (arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
}

// The window's access tree and shapes, then its picture where OpenGL can take one.
inline void expect_look(Harness& h, ViewportId vp, const std::string& name) {
    expect_golden_text(h.access_dump(vp), name + "_access.txt");
    expect_golden_text(h.shape_dump(vp), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    expect_golden(h.screenshot(vp), name + ".png");
}

// The three looks a window is kept in: at 1 and 1.25 pixels per point, and mirrored in Arabic.
struct Look {
    float ppp;
    bool arabic;
};
inline constexpr Look kLooks[] = {{1, false}, {1.25f, false}, {1, true}};

}  // namespace kzo::window::testing
