#pragma once
// What a text reads while the interface speaks another language: the language before is back afterwards,
// so a failed expectation never leaves the next test speaking it.

#include <string>
#include <string_view>
#include <utility>

#include "i18n/active_language.hpp"

namespace kzo::testing {

template <class Word>
auto worded_in(std::string_view code, Word&& word) {
    const std::size_t before = i18n::language_index();
    i18n::apply_language_choice(code);
    auto worded = std::forward<Word>(word)();
    i18n::set_active_language(before);
    return worded;
}

}  // namespace kzo::testing
