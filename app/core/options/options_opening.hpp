#pragma once
// The Options window's opening record (app/core/view/options/options_copy.hpp), made in the core: it reads
// which browsers' cookies the video helper takes and the counts the engine learnt per server.

#include <filesystem>

#include "app/core/view/options/options_copy.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// `default_folder` empty: the General folder is the default one.
OptionsOpening options_opening(const model::Settings& live, const std::filesystem::path& general_folder,
                               const std::filesystem::path& default_folder = {});

}  // namespace kzo::app
