/*
 * Builds the one value a helper run starts from: the video fields are read from the settings
 * snapshot one by one, and the connection choices are passed on unchanged.
 */
#include "app/core/intake/video/video_settings.hpp"

namespace kzo::app {

VideoSettings video_settings_of(const model::Settings& settings) {
    tools::VideoSettings v;
    v.cookies_browser = tools::cookies_browser_of(settings.video_cookies, settings.video_cookies_profile);
    v.ytdlp_config = settings.ytdlp_config;
    v.chapters = settings.video_chapters;
    v.split_chapters = settings.video_split_chapters;
    v.cover = settings.video_cover;
    v.sound_language = settings.video_sound_language;
    return v;
}

tools::RunSettings run_settings_of(const model::Settings& settings, const engine::NetworkOptions& network,
                                   std::shared_ptr<tools::HelperRelay> relay) {
    // The values go in by position, so their order must match the fields of RunSettings.
    return tools::RunSettings{network, video_settings_of(settings), std::move(relay)};
}

}  // namespace kzo::app
