#pragma once
// Downloads of entries picked from a ZIP on a web server: the start that hands the picks to the engine's
// remote-ZIP task, and the writer that puts each fetched entry safely inside the destination folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "extract/remote_zip_entry.hpp"
#include "extract/remote_zip_picks.hpp"
#include "extract/staging.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

// A run of picked entries as the list sees it: the task's shared state, its stop, and the files written.
class ZipRun final : public OtherRun {
  public:
    ZipRun(std::shared_ptr<engine::RunningDownload> running, platform::CancelToken cancel,
           std::shared_ptr<extract::ExtractedFiles> finished);
    void stop() override;
    bool ended() const override;
    engine::Snapshot snapshot() const;
    std::optional<engine::Snapshot> run_snapshot() const override { return snapshot(); }
    std::vector<extract::ExtractedFile> written() const;
    std::vector<TakenEntry> taken_entries() const override;

  private:
    std::shared_ptr<engine::RunningDownload> running_;
    platform::CancelToken cancel_;
    std::shared_ptr<extract::ExtractedFiles> finished_;
};

// The entry from the reader into `folder` (below it by the entry's path); the path where it landed. An
// entry refused by its name or by what lies on its way fails with "<name as stored>: <reason>".
platform::IoResult<std::filesystem::path> write_zip_entry(const std::filesystem::path& folder,
                                                          const extract::ZipEntry& entry,
                                                          extract::ZipEntryReader& reader);

// The written file out of its staging folder into the folder beside it: where it landed, the move's own
// failure as it came, or "damaged: <name> wasn't written" when the folder held no file.
platform::IoResult<std::filesystem::path> move_zip_entry_out(extract::StagingFolder staging,
                                                             const std::string& file_name,
                                                             std::string_view entry_name);

// The remote-ZIP branch of a start; nothing for an unknown id or an item without picks.
void start_zip_download(const Starter& parts, std::uint64_t id, bool show);

}  // namespace kzo::app
