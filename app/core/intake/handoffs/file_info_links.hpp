#pragma once
// Links on their way through a Download File Info window: the hand-off that opens a window for a link (at
// most six at once, the rest wait in arrival order, an address already open or waiting is not taken twice),
// the file-information probe each window starts, and what the window's answer does to the list (the
// download added, started or queued, its folder kept in the history and, when ticked, as the category's) or
// to the window (closed, the waiting links with it when asked). The windows' records live in the intake
// (`file_info_windows`, `waiting_handoffs`); everything here runs on the owning thread, the probe on the
// runtime, which only fills its slot.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/intake/file_info_retarget.hpp"
#include "app/core/tick/tick_state.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/links/file_info_records.hpp"
#include "app/core/view/links/zip_pick.hpp"
#include "app/core/view/list/live_item.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/resolve/first_answer.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::platform {
class Clock;
}  // namespace kzo::platform

namespace kzo::app {

class AppFace;
class DebridPort;
struct IntakeState;
struct LinkParts;
struct Reach;
struct SettingsDoor;
struct Starter;
struct Store;
struct Tell;
struct WaitingLink;

inline constexpr std::size_t kFileInfoWindowLimit = 6;

// The allowance as the connection layer takes it; none for a certificate that can never be let through.
std::optional<net::AllowedCert> connection_allowance(const CertAllowance& allowed);

// The address a window for `request` works with: when the request carried a name that `safe_file_name`
// leaves something of, its `final_url` (where the browser got the file) when that parses as an address of
// a scheme the window takes (http, https, ftp, ftps, ftpes), written without user information; else
// `address`, the link's own.
std::string file_info_address(std::string_view address, const ipc::IpcRequest& request);

// Hands a link to Download File Info: an address already in an open window brings that window forward (its
// `front_asks` counts up), one already waiting is dropped, a new one waits while others wait or six windows
// are open, else its window opens now.
void open_file_info(IntakeState& intake, const std::shared_ptr<AppFace>& face, ipc::IpcRequest request);

// The record of a new window for the request: its address, its file name (the request's made safe, when
// anything of it is left), where it came from and the smallest number no open window holds. Appended.
void open_file_info_window(IntakeState& intake, const std::shared_ptr<AppFace>& face,
                           ipc::IpcRequest request);

// Opens waiting links while fewer than six windows are open.
void move_file_info_queue_on(IntakeState& intake, const std::shared_ptr<AppFace>& face);

// Starts the probe of `address` with what the request carries (the debrid services left out when asked, the
// certificates the user let through allowed, the login typed with the address); the runtime fills the slot
// and asks for a repaint.
std::shared_ptr<FileProbeSlot> spawn_file_probe(const Reach& reach, const SettingsDoor& settings,
                                                const platform::Clock& clock, DebridPort& debrid,
                                                const std::shared_ptr<AppFace>& face,
                                                const std::string& address, const ipc::IpcRequest& request,
                                                bool no_debrid,
                                                const std::vector<CertAllowance>& allowed = {},
                                                const std::optional<Login>& login = std::nullopt);

// How a window names the debrid account that would unlock the address: the service's name, then the
// account's user name (isolated left to right) in brackets when the settings give it one; none when
// debrid is off or no account serves the address.
std::optional<std::string> debrid_label_for_link(const model::Settings& settings, DebridPort& debrid,
                                                 std::string_view address);

// Adds the window's download: the Save As path re-decided against the downloads the list holds (another
// window may have picked the same name), its folder first in the folder history, the category's folder when
// ticked, the certificates let through kept (for it, or in the settings), then started or queued; the window
// closes and the waiting links move on. The new id, none when the window is not open.
std::optional<std::uint64_t> add_file_info_download(const LinkParts& links, FileInfoDecision decision);

// Closes window `number` (a download it started at once is stopped and removed); with `waiting_too` the
// links waiting for a window are dropped as well.
void close_file_info(IntakeState& intake, const Store& store, const std::shared_ptr<AppFace>& face,
                     std::uint32_t number, bool waiting_too);

// With `start_immediately` on, the window's download added and started while the window stays open (the
// window's record keeps its id); the new id, none when the window is not open or already started one.
std::optional<std::uint64_t> start_file_info_at_once(IntakeState& intake, const Starter& st,
                                                     const FileInfoDecision& decision);

// The download window `number` started at once no longer fits it (another address, or the debrid choice
// changed): stopped and removed; the window forgets it.
void drop_file_info_download(IntakeState& intake, const Store& store, std::uint32_t number);

// Carries out the moves whose runs have ended; the others wait for a later call (once a frame).
void carry_out_file_info_retargets(IntakeState& intake, const Starter& st, const Tell& tell);

}  // namespace kzo::app
