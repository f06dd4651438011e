#pragma once
// What the window reads of a video run, a look-up's failure, a video download as a go hands it over, the
// video window's fixed quality list, the video page with its fields, options and look-up rules, and the
// gallery page.

#include "app/core/view/video/gallery_page.hpp"
#include "app/core/view/video/lookup_failure.hpp"
#include "app/core/view/video/playlist_part.hpp"
#include "app/core/view/video/video_download_request.hpp"
#include "app/core/view/video/video_lookup_apply.hpp"
#include "app/core/view/video/video_options.hpp"
#include "app/core/view/video/video_page.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "app/core/view/video/video_presets.hpp"
#include "app/core/view/video/video_stop.hpp"
