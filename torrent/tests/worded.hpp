#pragma once
// A torrent failure's two texts as they read while another interface language is active: the one a window,
// a row or the console shows and the log's.

#include <string>
#include <string_view>

#include "i18n/active_language.hpp"
#include "torrent/torrent_error.hpp"

namespace kzo::torrent::testing {

struct Worded {
    std::string shown;
    std::string logged;
};

// Worded with `language` active; English is active again after.
inline Worded worded_in(const TorrentError& error, std::string_view language) {
    i18n::apply_language_choice(language);
    Worded out{torrent_failure_text(error), describe(error)};
    i18n::set_active_language(i18n::kEnglishIndex);
    return out;
}

}  // namespace kzo::torrent::testing
