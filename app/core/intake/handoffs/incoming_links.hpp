#pragma once
// Links handed in from outside (the browser's host, a second start, the command line, a phone) as the
// program takes them without a window.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/request.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct HandedLink;
struct LinkParts;
struct SettingsDoor;
struct Starter;
struct Store;
class SystemPort;
struct WaitingLink;

// `exit` quits; without a window, `start_queue` starts the first queue and a `url` is added (started or
// queued) and logged with where it came from. The add's answer line, when an add was tried.
std::optional<std::string> take_incoming_links(const LinkParts& links, ipc::IpcRequest request);

// A hide/show of the video panel's sites or an exclude/include of the captured sites, kept in the settings;
// false when the request is none of these.
bool take_site_list_request(const SettingsDoor& settings, const ipc::IpcRequest& request);

// A browser link that a download waiting for a new address took (and went on with); false when it goes on
// as a new link.
bool took_new_address(const Starter& st, const HandedLink& link, const ipc::IpcRequest& request);

// Adds a queued item for a waiting link (name, category, folder, fitted destination, "Added from the
// browser" whatever its source) and appends it to the first queue; returns its id.
std::uint64_t add_waiting_link(const Store& store, const SettingsDoor& settings, SystemPort& system,
                               const std::filesystem::path& default_download_folder, const WaitingLink& link);

}  // namespace kzo::app
