#pragma once
// What the widget tests share: the interface language and the current theme set for one test and put back
// afterwards, and a look at the shapes a window painted.

#include <cstddef>
#include <string_view>
#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "ui/core/context.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::kit_testing {

class LanguageScope {
  public:
    explicit LanguageScope(std::string_view code) : before_(i18n::language_index()) {
        const auto& table = i18n::language_table();
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table.code_of(i) == code) i18n::set_active_language(i);
        }
    }
    ~LanguageScope() { i18n::set_active_language(before_); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

  private:
    std::size_t before_;
};

class ThemeScope {
  public:
    explicit ThemeScope(theme::ResolvedTheme t) : before_(theme::current_theme_ptr()) {
        theme::set_current_theme(std::move(t));
    }
    ~ThemeScope() { theme::set_current_theme(before_); }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

  private:
    theme::ThemePtr before_;
};

// The classic theme with one control style chosen by its text.
inline theme::ResolvedTheme classic_with(theme::Control c, std::string_view style) {
    theme::ResolvedTheme t = theme::classic_theme();
    t.controls[c] = theme::control_style_of(c, style).value();
    return t;
}

// The shapes of one kind the main window painted in its last pass.
template <class S>
std::vector<S> shapes_of(Context& ctx) {
    std::vector<S> out;
    for (const auto& s : ctx.shapes(Context::root())->shapes) {
        if (const auto* x = std::get_if<S>(&s.what)) out.push_back(*x);
    }
    return out;
}

}  // namespace kzo::ui::kit_testing
