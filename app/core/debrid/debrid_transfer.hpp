#pragma once
// A magnet fetched through a debrid account, as the list sees it: the item added with its `remote` record,
// the transfer task started from it, the list's view of the run, the service's transfer id kept with the
// item while it runs (a restart goes on with the same transfer), and what the finished run leaves there.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/view/list/list_state.hpp"
#include "debrid/lib/accounts.hpp"
#include "debrid/torrents/transfer.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {

// Its files are engine downloads: the speed limits reach them while the transfer runs, with no new start.
class DebridTransferRun final : public OtherRun, public LimitedRun {
  public:
    DebridTransferRun(std::shared_ptr<debrid::TransferState> state, platform::CancelToken cancel)
        : state_(std::move(state)), cancel_(std::move(cancel)) {}
    void stop() override;
    bool ended() const override;
    std::optional<engine::Snapshot> run_snapshot() const override;
    bool restarts_for_limits() const override { return false; }
    void set_speed_limit(bool on, std::uint64_t rate) override;
    const std::shared_ptr<debrid::TransferState>& state() const { return state_; }

  private:
    std::shared_ptr<debrid::TransferState> state_;
    mutable platform::CancelToken cancel_;
};

// The engine's record of the run: the files' bytes so far, the running file's speed, the log, the end.
engine::Snapshot transfer_snapshot(debrid::TransferState& state);

// Starts the item's transfer through its account (none signed in: it fails with SignIn); the state it shares.
std::shared_ptr<debrid::TransferState> start_debrid_transfer(const Starter& st, std::uint64_t id,
                                                             platform::Runtime& runtime,
                                                             const debrid::DebridAccounts& accounts);
// Copies each running transfer's id into its item while the item has none.
void keep_transfer_ids(ListState& list, const JobState& jobs);
// A finished transfer: whether its folder was there before, and the files it wrote.
void take_transfer_results(model::Item& item, debrid::TransferState& state);

struct DebridTorrentAdd {
    std::string magnet;
    std::optional<std::string> torrent;  // a .torrent's bytes: sent to the service in place of the magnet
    std::filesystem::path folder;
    model::CategoryKind category{model::Category::Torrents};
    bool start = true;
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> files;
    std::optional<std::uint64_t> size;
};

// With debrid torrents on and an account that takes them: the magnet as a download that the account's
// service fetches; none (nothing added, nothing said) otherwise.
std::optional<std::uint64_t> add_debrid_torrent(const Starter& st, const debrid::DebridAccounts& accounts,
                                                DebridTorrentAdd add);
// The magnet, or the .torrent's bytes with the magnet made of them; false when the file is no torrent.
bool take_debrid_source(const TorrentRequest& request, DebridTorrentAdd& add);
// Where a .torrent handed in waits for its upload: <data folder>/debrid/<info hash>.torrent.
std::optional<std::filesystem::path> kept_debrid_torrent(std::string_view magnet);
// The settings send torrents to a debrid account and one takes them.
bool debrid_takes_torrents(const model::Settings& settings, const debrid::DebridAccounts& accounts);

}  // namespace kzo::app
