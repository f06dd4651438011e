#pragma once
// What the window reads of a video run, a look-up's failure, a video download as a go hands it over, the
// video window's fixed quality list, the video page with its fields, options and look-up rules, and the
// gallery page.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/view/video/gallery_page.hpp"
#include "app/core/view/video/lookup_failure.hpp"
#include "app/core/view/video/playlist_part.hpp"
#include "app/core/view/video/video_download_request.hpp"
#include "app/core/view/video/video_lookup_apply.hpp"
#include "app/core/view/video/video_options.hpp"
#include "app/core/view/video/video_page.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "app/core/view/video/video_presets.hpp"

namespace kzo::app {

// A video run's answer for "Stop and save": code 0 it may stop and keep what came, 1 it may not yet (the
// button shows, disabled), 2 an ordinary run; whether the run already has its outcome.
// Why yt-dlp fetches the video itself rather than the program's own transfer, once the run has decided.
struct HelperFetch {
    enum class Why : std::uint8_t { Live, InPieces, Protocol, Protected, Other };
    Why why = Why::Other;
    std::string protocol;  // of Protocol
};
struct VideoStopState {
    std::uint8_t code = 2;
    bool outcome_known = false;
    std::optional<HelperFetch> helper_fetch;
};

}  // namespace kzo::app
