/*
 * Turns one ranged answer into an unpacked file checked against the ZIP's table. read_zip_entry
 * takes the local header, name and extra field straight from a ZipBodyReader, then puts a
 * ZipEntryReader over the same body for the sink to pull from. When a body read needs a new chunk,
 * its thread blocks while coroutines on the executor fetch the chunk and wait for the limiters.
 * The readers and read_zip_entry share a fault slot, where the cause of a failed read waits until
 * read_zip_entry takes it out.
 */
#include "extract/remote_zip_entry.hpp"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <exception>
#include <limits>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/part/limiter.hpp"
#include "extract/zip_records.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::extract {

namespace {

using engine::DownloadFailure;
using platform::IoError;
using platform::IoErrorKind;

DownloadFailure mismatch(std::string_view text) {
    return engine::fail::Zip{zip_mismatch(text)};
}

// Runs `operation` on the executor and blocks this thread until it ends. A runtime that drops the work
// (it stopped) or work that threw gives Disk with the description.
template <class T>
std::expected<T, DownloadFailure> block_on(const asio::any_io_executor& executor,
                                           asio::awaitable<std::expected<T, DownloadFailure>> operation) {
    try {
        auto future = asio::co_spawn(executor, std::move(operation), asio::use_future);
        return future.get();
    } catch (...) {
        return std::unexpected(DownloadFailure::io(
            IoError::make(IoErrorKind::Other, platform::describe_exception(std::current_exception()))));
    }
}

// Two layers of result come back: an empty outer one means the cancel won the race, an error
// inside is the exchange's own. An empty piece marks the end of the body, and since the caller
// asks only while bytes are still owed, that end is too early and becomes ShortBody.
asio::awaitable<std::expected<std::string, DownloadFailure>> next_piece(std::shared_ptr<net::Exchange> body,
                                                                        platform::CancelToken cancel) {
    auto reading = body->read();
    auto racing = or_cancelled(std::move(reading), cancel);
    auto got = co_await std::move(racing);
    if (!got) co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
    if (!*got) co_return std::unexpected(std::move(got->error()));
    if ((*got)->empty()) co_return std::unexpected(DownloadFailure(net::fail::ShortBody{}));
    co_return std::move(**got);
}

asio::awaitable<bool> acquired(std::shared_ptr<engine::SpeedLimiter> limiter, std::uint64_t n) {
    co_await engine::limiter_acquire(std::move(limiter), n);
    co_return true;
}

asio::awaitable<std::expected<bool, DownloadFailure>> pass_limiters(
    std::shared_ptr<engine::SpeedLimiter> first, std::shared_ptr<engine::SpeedLimiter> second,
    std::uint64_t n, platform::CancelToken cancel) {
    // The download's own limiter first, then the options' one.
    const std::array<std::shared_ptr<engine::SpeedLimiter>, 2> limiters{std::move(first), std::move(second)};
    for (const auto& limiter : limiters) {
        // A missing limiter sets no limit. The waits run one after the other, and a cancel ends
        // either.
        if (!limiter) continue;
        auto acquiring = acquired(limiter, n);
        auto racing = or_cancelled(std::move(acquiring), cancel);
        auto passed = co_await std::move(racing);
        if (!passed) co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
    }
    co_return true;
}

// Reads until `n` bytes are in or the reader ends.
template <class Reader>
platform::IoResult<std::size_t> fill(Reader& reader, char* buffer, std::size_t n) {
    // One read may give fewer bytes than asked, for instance at a chunk border. A short count is
    // no error here: the caller compares it with `n`.
    std::size_t got = 0;
    while (got < n) {
        auto r = reader.read(buffer + got, n - got);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r == 0) break;
        got += *r;
    }
    return got;
}

}  // namespace

IoError record_fault(FaultSlot& slot, DownloadFailure error) {
    // The text is taken before the error is moved into the slot.
    IoError io = IoError::make(IoErrorKind::Other, engine::failure_log_text(error));
    std::lock_guard lock(slot.mutex);
    slot.fault = std::move(error);
    return io;
}

IoError entry_mismatch(FaultSlot& slot, std::string_view text) {
    std::lock_guard lock(slot.mutex);
    slot.fault = mismatch(text);
    return IoError::make(IoErrorKind::InvalidData, std::string(text));
}

// The slot wins over the I/O error because it holds the real cause. Taking the fault empties the
// slot, so a second call would give only the I/O error passed to it.
DownloadFailure fault_for_io_error(FaultSlot& slot, IoError error) {
    std::lock_guard lock(slot.mutex);
    if (slot.fault) {
        DownloadFailure out = std::move(*slot.fault);
        slot.fault.reset();
        return out;
    }
    return DownloadFailure::io(std::move(error));
}

// The length is set high, as the local extra field's size isn't known before the header is read.
// With a header at 1000, 500 compressed bytes and a 5-byte name, 500 + 5 + 65565 = 66070 bytes are
// wanted; a data_limit of 2000 cuts that to 1000. A limit at or before the header gives length 0.
EntryRange entry_range(const ZipEntry& entry) {
    const std::uint64_t room =
        entry.data_limit > entry.header_offset ? entry.data_limit - entry.header_offset : 0;
    std::uint64_t wanted = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t fixed = entry.raw_name.size() + kLocalHeaderAllowance;
    // Compared by subtraction so the sum can't wrap. A size too large to add leaves `wanted` at
    // the maximum, and `room` alone sets the length.
    if (entry.compressed_size <= wanted - fixed) wanted = entry.compressed_size + fixed;
    return {entry.header_offset, std::min(wanted, room)};
}

// --- ZipBodyReader ---

ZipBodyReader::ZipBodyReader(asio::any_io_executor executor, ZipAnswer answer, platform::CancelToken cancel,
                             std::shared_ptr<engine::SpeedLimiter> limiter, std::shared_ptr<FaultSlot> slot,
                             std::uint64_t remaining, std::shared_ptr<engine::SpeedLimiter> options_limiter)
    : executor_(std::move(executor)),
      answer_(std::move(answer)),
      cancel_(std::move(cancel)),
      limiter_(std::move(limiter)),
      slot_(std::move(slot)),
      remaining_(remaining),
      options_limiter_(std::move(options_limiter)) {}

ZipBodyReader::ZipBodyReader(ZipBodyReader&&) noexcept = default;
ZipBodyReader& ZipBodyReader::operator=(ZipBodyReader&&) noexcept = default;

ZipBodyReader::~ZipBodyReader() {
    // The exchange belongs to its executor: it is let go there, not on this thread.
    if (answer_.body && executor_)
        asio::post(executor_, [body = std::move(answer_.body)]() mutable { body.reset(); });
}

platform::IoResult<void> ZipBodyReader::next_chunk() {
    auto piece = block_on<std::string>(executor_, next_piece(answer_.body, cancel_));
    if (!piece) return std::unexpected(record_fault(*slot_, std::move(piece.error())));
    chunk_ = std::move(*piece);
    chunk_at_ = 0;
    // Bytes beyond the range aren't charged: a 16384-byte chunk with 1000 bytes remaining costs
    // 1000.
    const std::uint64_t charged = std::min<std::uint64_t>(chunk_.size(), remaining_);
    auto passed = block_on<bool>(executor_, pass_limiters(limiter_, options_limiter_, charged, cancel_));
    if (!passed) return std::unexpected(record_fault(*slot_, std::move(passed.error())));
    return {};
}

platform::IoResult<std::size_t> ZipBodyReader::read(char* buffer, std::size_t n) {
    if (n == 0 || remaining_ == 0) return 0;
    if (chunk_at_ >= chunk_.size()) {
        if (!answer_.body) return std::unexpected(record_fault(*slot_, net::fail::ShortBody{}));
        if (auto got = next_chunk(); !got) return std::unexpected(std::move(got.error()));
    }
    // One call serves at most one chunk: with n = 8192, 3000 bytes left in the chunk and 70000
    // remaining, the caller gets 3000 and has to ask again.
    const std::size_t k = static_cast<std::size_t>(
        std::min<std::uint64_t>({static_cast<std::uint64_t>(n), chunk_.size() - chunk_at_, remaining_}));
    std::copy_n(chunk_.data() + chunk_at_, k, buffer);
    chunk_at_ += k;
    remaining_ -= k;
    return k;
}

// --- ZipEntryReader ---

ZipEntryReader::ZipEntryReader(Mode mode, ZipBodyReader& source, std::uint64_t compressed_size,
                               const ZipEntry& entry, std::shared_ptr<engine::RunningDownload> running,
                               std::shared_ptr<FaultSlot> slot, std::uint64_t base_count)
    : mode_(mode),
      source_(source),
      source_left_(compressed_size),
      entry_(entry),
      running_(std::move(running)),
      slot_(std::move(slot)),
      base_count_(base_count) {
    // Negative window bits make zlib expect raw Deflate, without a zlib header or trailer, as ZIP
    // stores it. A constructor can't return a failure, so inflater_ready_ keeps it for the first
    // read and tells the destructor whether there is state to free.
    if (mode_ == Mode::Deflate) {
        input_ = std::make_unique<std::array<char, 32768>>();
        inflater_ready_ = inflateInit2(&inflater_, -15) == Z_OK;
    }
}

ZipEntryReader::~ZipEntryReader() {
    if (inflater_ready_) inflateEnd(&inflater_);
}

// Keeps the reader inside this entry's compressed bytes. The range can be longer than header plus
// data, so without source_left_ a Stored read would run on into whatever follows in the archive.
platform::IoResult<std::size_t> ZipEntryReader::read_source(char* buffer, std::size_t n) {
    if (source_left_ == 0) return 0;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, source_left_));
    auto got = source_.read(buffer, want);
    if (got) source_left_ -= *got;
    return got;
}

platform::IoResult<std::size_t> ZipEntryReader::read_raw(char* buffer, std::size_t n) {
    if (mode_ == Mode::Stored) return read_source(buffer, n);
    if (!inflater_ready_) {
        decoder_failed_ = true;
        return std::unexpected(IoError::because(IoErrorKind::Other, "the Deflate decoder could not start"));
    }
    if (stream_ended_) return 0;
    // A result of 0 would mean the end to read(), so the loop goes on until inflate produces
    // something, the stream ends or an error comes up.
    for (;;) {
        // Refilled only when empty, because next_in points into the same buffer. After the input
        // ends, inflate still runs once more to give out what it may hold back.
        if (inflater_.avail_in == 0 && !input_ended_) {
            auto got = read_source(input_->data(), input_->size());
            if (!got) return std::unexpected(std::move(got.error()));
            if (*got == 0) input_ended_ = true;
            inflater_.next_in = reinterpret_cast<Bytef*>(input_->data());
            inflater_.avail_in = static_cast<uInt>(*got);
        }
        inflater_.next_out = reinterpret_cast<Bytef*>(buffer);
        inflater_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, std::numeric_limits<uInt>::max()));
        const uInt asked = inflater_.avail_out;
        const int status = inflate(&inflater_, Z_NO_FLUSH);
        const std::size_t produced = asked - inflater_.avail_out;
        if (status == Z_STREAM_END) {
            stream_ended_ = true;
            return produced;
        }
        // Z_BUF_ERROR only says that no progress was possible this time; the end-of-input test
        // below decides whether the data is cut short.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            decoder_failed_ = true;
            return std::unexpected(IoError::because(IoErrorKind::InvalidData, "corrupt Deflate data"));
        }
        if (produced > 0) return produced;
        if (inflater_.avail_in == 0 && input_ended_) {
            decoder_failed_ = true;
            return std::unexpected(IoError::because(IoErrorKind::InvalidData, "the Deflate data ends early"));
        }
    }
}

// read_exact and read_to_end come through here too, so count, CRC-32 and progress cover their
// bytes as well. The final comparison with the table happens on the call that finds the end, so a
// sink has to read until it gets 0. A call with n = 0 also gives 0 but checks nothing.
platform::IoResult<std::size_t> ZipEntryReader::read(char* buffer, std::size_t n) {
    if (n == 0) return 0;
    auto got = read_raw(buffer, n);
    if (!got) {
        // A failed body read has already recorded its own cause, so only the decoder's failures
        // need a fault here.
        if (decoder_failed_) {
            std::lock_guard lock(slot_->mutex);
            if (!slot_->fault) slot_->fault = mismatch("its data doesn't unpack");
        }
        return got;
    }
    const std::size_t k = *got;
    if (k > 0) {
        count_ += k;
        if (count_ > entry_.size)
            return std::unexpected(entry_mismatch(*slot_, "more bytes than the table says"));
        crc_ = static_cast<std::uint32_t>(
            ::crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(k)));
        if (running_) {
            std::lock_guard lock(running_->mutex);
            // The download's totals include the entries before this one, while the row shows this
            // entry alone: with a base of 300 and 50 bytes counted, they get 350 and 50.
            running_->bytes_done = base_count_ + count_;
            if (!running_->segments.empty()) running_->segments.front().written = base_count_ + count_;
            if (!running_->rows.empty()) running_->rows.front().bytes = count_;
        }
        return k;
    }
    if (count_ < entry_.size)
        return std::unexpected(entry_mismatch(*slot_, "fewer bytes than the table says"));
    if (crc_ != entry_.crc32) return std::unexpected(entry_mismatch(*slot_, "its CRC-32 isn't the table's"));
    return 0;
}

platform::IoResult<std::size_t> ZipEntryReader::read_exact(char* buffer, std::size_t n) {
    return fill(*this, buffer, n);
}

platform::IoResult<std::string> ZipEntryReader::read_to_end() {
    std::string out;
    std::array<char, 16384> buffer{};
    for (;;) {
        auto got = read(buffer.data(), buffer.size());
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) return out;
        out.append(buffer.data(), *got);
    }
}

// --- one entry ---

EntryOutcome read_zip_entry(ZipBodyReader body, ZipEntry entry, std::shared_ptr<FaultSlot> slot,
                            std::shared_ptr<engine::RunningDownload> running, EntrySink sink,
                            std::uint64_t base_count,
                            const std::function<void(const std::filesystem::path&)>& file_hook) {
    // Moves the sink out to hand it back with the failure, so a path that calls this has to return
    // at once.
    auto fail_with = [&](DownloadFailure error) {
        return EntryOutcome{std::move(sink), std::unexpected(std::move(error))};
    };
    auto short_read = [] {
        return IoError::because(IoErrorKind::UnexpectedEof, "the range ended inside the local header");
    };

    // The body can't go back, so the parts are taken in archive order: 30 fixed bytes, the name,
    // the extra field, then the data.
    std::array<char, kLocalHeaderBytes> header{};
    auto got = fill(body, header.data(), header.size());
    if (!got) return fail_with(fault_for_io_error(*slot, std::move(got.error())));
    if (*got < header.size()) return fail_with(fault_for_io_error(*slot, short_read()));
    const auto local = read_local_header(std::string_view(header.data(), header.size()));
    if (!local) return fail_with(mismatch("no header where the table says"));
    if (local->method != entry.method) return fail_with(mismatch("its header gives another method"));
    const std::size_t name_length = local->name_length;
    if (name_length != entry.raw_name.size()) return fail_with(mismatch("its header gives another name"));
    const std::uint64_t extra_length = local->extra_length;
    // The data's start comes from this header's own lengths. With a header at 1000, a 5-byte name
    // and 28 extra bytes, data starts at 1063; 900 compressed bytes then end at 1963 and fit a
    // data_limit of 2000.
    const std::uint64_t fixed = kLocalHeaderBytes + name_length + extra_length;
    // Each sum is tested against the maximum before it is made, since a wrapped one would look
    // small and pass the limit test.
    const bool wraps =
        entry.header_offset > std::numeric_limits<std::uint64_t>::max() - fixed ||
        entry.header_offset + fixed > std::numeric_limits<std::uint64_t>::max() - entry.compressed_size;
    if (wraps || entry.header_offset + fixed + entry.compressed_size > entry.data_limit) {
        return fail_with(mismatch("its data runs into the next entry"));
    }

    std::string name(name_length, '\0');
    got = fill(body, name.data(), name.size());
    if (!got) return fail_with(fault_for_io_error(*slot, std::move(got.error())));
    if (*got < name.size()) return fail_with(fault_for_io_error(*slot, short_read()));
    if (name != entry.raw_name) return fail_with(mismatch("its header gives another name"));

    std::array<char, 8192> skip{};
    // 20000 extra bytes go in steps of at most 8192. A used-up range ends the loop, which would
    // otherwise spin on reads of 0.
    for (std::uint64_t left = extra_length; left > 0;) {
        auto skipped =
            body.read(skip.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, skip.size())));
        if (!skipped) return fail_with(fault_for_io_error(*slot, std::move(skipped.error())));
        if (*skipped == 0) break;
        left -= *skipped;
    }

    ZipEntryReader::Mode mode = ZipEntryReader::Mode::Stored;
    if (entry.method == 8) {
        mode = ZipEntryReader::Mode::Deflate;
    } else if (entry.method != 0) {
        return fail_with(DownloadFailure(engine::fail::Zip{zip_method(entry.method)}));
    }
    std::expected<std::filesystem::path, IoError> written;
    {
        // The reader holds references to `body` and `entry`, so it is gone before `entry` is moved
        // into the outcome.
        ZipEntryReader reader(mode, body, entry.compressed_size, entry, running, slot, base_count);
        written = sink(entry, reader);
    }
    if (!written) return fail_with(fault_for_io_error(*slot, std::move(written.error())));
    if (file_hook) file_hook(*written);
    std::filesystem::path path = std::move(*written);
    return EntryOutcome{std::move(sink), FinishedEntry{std::move(entry), std::move(path)}};
}

}  // namespace kzo::extract
