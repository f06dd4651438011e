#pragma once
// What the link grabber's and the batch window's answers do to the list: the ticked links of each package
// become downloads in the package's folder (or their category's), below their sub-folders made safe; a batch
// pattern's numbered addresses become one group of downloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/view/links/batch_window.hpp"
#include "app/core/view/links/packages.hpp"
#include "app/core/view/list/live_item.hpp"

namespace kzo::app {

// The folder the link is saved in: `base` joined with the link's sub-folders, each made a safe name and
// empties dropped, so the result never leaves `base`.
std::filesystem::path link_folder(const std::filesystem::path& base,
                                  const std::vector<std::string>& subfolders);

// "Add to queue" (start false) and "Start": adds every ticked, shown link, package by package, into the
// first queue; with start, runs it. The ids added, in order.
// The magnets go to the torrent port; Start runs the queue through `ports` and repaints through `tell`.
std::vector<std::uint64_t> hand_over_grabber(const Store& store, const SettingsDoor& settings,
                                             const CorePorts& ports, const Tell& tell,
                                             const GrabberState& state, bool start);

// The accepted batch: one download per address (category, folder, fitted name), all of one group, queued as
// `queue_panel_batch` says; `system` names each file's category. The ids added.
std::vector<std::uint64_t> finish_batch(const Store& store, const SettingsDoor& settings, SystemPort& system,
                                        const std::vector<std::string>& addresses,
                                        const std::optional<Login>& login, std::string_view folder,
                                        const std::filesystem::path& default_folder);

}  // namespace kzo::app
