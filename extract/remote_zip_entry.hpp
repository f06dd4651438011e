#pragma once
// Taking one file out of a remote ZIP: the ranged answer read as a plain byte stream on a blocking thread
// (each chunk waited for on the runtime and passed through the speed limiters), the local header checked
// against the table, the data unpacked (stored or raw Deflate), counted and its CRC-32 checked, and the
// bytes handed to the sink that writes the file. A failure's exact download error is kept in the entry's
// fault slot, since the byte stream can only carry an I/O error.

#include <zlib.h>

#include <asio/any_io_executor.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/running.hpp"
#include "extract/remote_zip.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {
class SpeedLimiter;
}

namespace kzo::extract {

// 30 bytes of local header plus the longest extra field.
inline constexpr std::uint64_t kLocalHeaderAllowance = 65565;

// The first failure of one entry read, as the download error it really is.
struct FaultSlot {
    std::mutex mutex;
    std::optional<engine::DownloadFailure> fault;
};

// Stores the error (replacing what was there) and gives an I/O error with its display text.
platform::IoError record_fault(FaultSlot& slot, engine::DownloadFailure error);
// Stores the Mismatch fault with `text` and gives an invalid-data I/O error with the same text.
platform::IoError entry_mismatch(FaultSlot& slot, std::string_view text);
// Takes the recorded fault out of the slot, else Disk holding the I/O error.
engine::DownloadFailure fault_for_io_error(FaultSlot& slot, platform::IoError error);

// The stretch of the archive that holds an entry's local header and data: start and length.
struct EntryRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};
EntryRange entry_range(const ZipEntry& entry);

// The body of one ranged answer as a synchronous reader. Use it on a blocking thread only, never on a
// thread that runs the executor's tasks.
class ZipBodyReader {
  public:
    ZipBodyReader(asio::any_io_executor executor, ZipAnswer answer, platform::CancelToken cancel,
                  std::shared_ptr<engine::SpeedLimiter> limiter, std::shared_ptr<FaultSlot> slot,
                  std::uint64_t remaining, std::shared_ptr<engine::SpeedLimiter> options_limiter);
    ZipBodyReader(ZipBodyReader&&) noexcept;
    ZipBodyReader& operator=(ZipBodyReader&&) noexcept;
    ~ZipBodyReader();

    // Bytes placed in `buffer`; 0 once the range is used up.
    platform::IoResult<std::size_t> read(char* buffer, std::size_t n);

  private:
    // Waits on the executor for the next chunk and lets it through the limiters.
    platform::IoResult<void> next_chunk();

    asio::any_io_executor executor_;
    ZipAnswer answer_;
    std::string chunk_;
    std::size_t chunk_at_ = 0;
    platform::CancelToken cancel_;
    std::shared_ptr<engine::SpeedLimiter> limiter_;
    std::shared_ptr<FaultSlot> slot_;
    std::uint64_t remaining_ = 0;
    std::shared_ptr<engine::SpeedLimiter> options_limiter_;
};

// The unpacked bytes of one entry, handed to the sink. The end (0) comes only once the count and the
// CRC-32 agree with the table.
class ZipEntryReader {
  public:
    enum class Mode { Stored, Deflate };

    ZipEntryReader(Mode mode, ZipBodyReader& source, std::uint64_t compressed_size, const ZipEntry& entry,
                   std::shared_ptr<engine::RunningDownload> running, std::shared_ptr<FaultSlot> slot,
                   std::uint64_t base_count);
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;
    ~ZipEntryReader();

    platform::IoResult<std::size_t> read(char* buffer, std::size_t n);
    // Reads until `n` bytes or the end; fewer only at the end.
    platform::IoResult<std::size_t> read_exact(char* buffer, std::size_t n);
    // Every remaining byte.
    platform::IoResult<std::string> read_to_end();

    std::uint64_t count() const { return count_; }

  private:
    platform::IoResult<std::size_t> read_source(char* buffer, std::size_t n);
    platform::IoResult<std::size_t> read_raw(char* buffer, std::size_t n);

    Mode mode_;
    ZipBodyReader& source_;
    std::uint64_t source_left_ = 0;
    z_stream inflater_{};
    bool inflater_ready_ = false;
    bool input_ended_ = false;
    bool stream_ended_ = false;
    bool decoder_failed_ = false;
    std::unique_ptr<std::array<char, 32768>> input_;
    std::uint32_t crc_ = 0;
    const ZipEntry& entry_;
    std::shared_ptr<engine::RunningDownload> running_;
    std::shared_ptr<FaultSlot> slot_;
    std::uint64_t base_count_ = 0;
    std::uint64_t count_ = 0;
};

// Writes one entry from the reader and gives the path of the file it wrote.
using EntrySink = std::function<platform::IoResult<std::filesystem::path>(const ZipEntry&, ZipEntryReader&)>;

struct FinishedEntry {
    ZipEntry entry;
    std::filesystem::path path;
};

// What an entry read hands back: the sink always, and the written file or the failure.
struct EntryOutcome {
    EntrySink sink;
    std::expected<FinishedEntry, engine::DownloadFailure> result;
};

// Checks the local header, then lets the sink pull the data. Runs on a blocking thread.
EntryOutcome read_zip_entry(ZipBodyReader body, ZipEntry entry, std::shared_ptr<FaultSlot> slot,
                            std::shared_ptr<engine::RunningDownload> running, EntrySink sink,
                            std::uint64_t base_count,
                            const std::function<void(const std::filesystem::path&)>& file_hook);

}  // namespace kzo::extract
