#pragma once
// The Options window's pages drawn here, each on the window's state at content origin `o`.

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_state.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// "General": startup, tray and browser switches, the show/hide shortcut recorder, the captured browsers,
// the buttons asking for the browser test, keys and panels windows.
void general_page(Ui& ui, OptionsState& s, Vec2 o);

// "Proxy / Socks": the proxy choice and the manual proxy, FTP passive mode, the network adapter.
void proxy_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door);
// The adapters' copy read again through the door when none are known or it is 2 s old.
void refresh_adapters(OptionsState& s, WindowModel& door);

// "Sounds": the four events' sound files and switches, "Browse..." for a WAV file, "Play".
void sounds_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door);

// "Regional": how dates and times are written, with an example that follows the edits; the videos' sound
// language.
void regional_page(Ui& ui, OptionsState& s, Vec2 o);

// "Archives": testing and extracting finished archives, the program that extracts 7z and RAR, the saved
// passwords' window, the link grabber's and Click'n'Load's switches; a program picked as 7-Zip is checked
// through the door before it is taken.
void archives_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door);

// "Connection": the default connections with their cap, the download limits.
void connection_page(Ui& ui, OptionsState& s, Vec2 o);

// "File types": the types taken over by themselves, the sites and addresses left alone, the smallest size.
void file_types_page(Ui& ui, OptionsState& s, Vec2 o);

// "Save to": the categories' folders, one-folder mode, the file date and mark, no temporary folder.
void save_to_page(Ui& ui, OptionsState& s, Vec2 o);

// The category editor "New" or "Edit..." asked for: opened through the door, its saved category taken into
// the working copy and chosen. Called every frame before the page.
void category_editor_requests(Ui& ui, OptionsState& s, WindowModel& door);

// "Downloads": which windows a download opens, the snooze, the queue panels, duplicates, the User-Agent.
void downloads_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door);
// "Remote": the phone remote control's switch, address and port, the running server's state, the paired
// devices; "Pair a device..." and "Remove" act on the server at once.
void remote_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door);
// "Sites Logins": the logins sent to servers, the browser whose cookies video sites get, yt-dlp's own
// config and the way to the trusted certificates; New and Edit ask for the login window.
void sites_logins_page(Ui& ui, OptionsState& s, Vec2 o);
// "Accounts": the debrid accounts in their order of use, the two switches and where sign-ins are kept.
void accounts_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door);

// Turning "Allow more than 32 connections" off: a count typed above 32 becomes 32, as does every
// exception's; a text that does not read as a number is left alone.
void cap_connections(app::OptionsOpening& open);

}  // namespace kzo::window
