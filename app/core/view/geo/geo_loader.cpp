/*
 * Decompresses the XZ data, has GeoDatabase::parse check it and publishes the outcome to the
 * threads that ask. view and wait both go through start, where a compare-exchange lets a single
 * caller launch the thread. finish sets table_ before the state, so a reader that sees Ready can
 * use the table without the lock.
 */
#include "app/core/view/geo/geo_loader.hpp"

#include <lzma.h>

#include <optional>
#include <system_error>
#include <thread>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::geo {

namespace {

constexpr std::uint64_t kMaxDecompressed = 64u << 20;  // far above any real table; stops a runaway stream

std::expected<std::vector<std::uint8_t>, GeoRefusal> unxz(std::span<const std::uint8_t> xz) {
    lzma_stream strm = LZMA_STREAM_INIT;
    // This limit is on the decoder's own memory; the loop below bounds the output.
    if (lzma_stream_decoder(&strm, kMaxDecompressed * 2, 0) != LZMA_OK)
        return std::unexpected(GeoRefusal{GeoFault::NoXzDecoder});
    std::vector<std::uint8_t> out(std::max<std::size_t>(xz.size() * 4, 4096));
    strm.next_in = xz.data();
    strm.avail_in = xz.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        if (strm.total_out == out.size()) {
            // Full at the limit with the stream not ended: ret is still LZMA_OK, which is refused
            // below.
            if (out.size() >= kMaxDecompressed) break;
            out.resize(std::min<std::size_t>(out.size() * 2, kMaxDecompressed));
        }
        // Worked out anew on each pass, because a resize may have moved the buffer.
        strm.next_out = out.data() + strm.total_out;
        strm.avail_out = out.size() - strm.total_out;
        ret = lzma_code(&strm, LZMA_FINISH);
    }
    const std::size_t total = strm.total_out;
    lzma_end(&strm);
    // Cut-off input ends in another code than LZMA_STREAM_END, so a partial result is never
    // returned.
    if (ret != LZMA_STREAM_END) return std::unexpected(GeoRefusal{GeoFault::NotXz});
    out.resize(total);
    return out;
}

}  // namespace

std::expected<GeoDatabase, GeoRefusal> load_geo_database(std::span<const std::uint8_t> xz) {
    auto bytes = unxz(xz);
    if (!bytes) return std::unexpected(bytes.error());
    return GeoDatabase::parse(std::move(*bytes));
}

std::optional<GeoDatabase> load_or_log(std::span<const std::uint8_t> xz) {
    if (xz.empty()) {
        log::info("kzo_app::geo", "geo-ip: this build has no country database");
        return std::nullopt;
    }
    auto db = load_geo_database(xz);
    if (!db) {
        log::warn("kzo_app::geo", "geo-ip: the country database is refused: " + geo_refusal_text(db.error()));
        return std::nullopt;
    }
    return std::move(*db);
}

// The thread uses this object's members, and destroying a joinable std::thread would end the
// program.
GeoLoader::~GeoLoader() {
    if (thread_.joinable()) thread_.join();
}

void GeoLoader::finish(std::optional<GeoDatabase> made) {
    // wait tests the state under this mutex; without it the notify could fall between that test
    // and the sleep, and be missed.
    std::lock_guard lock(mutex_);
    table_ = std::move(made);
    load_.store(table_ ? GeoLoad::Ready : GeoLoad::Absent, std::memory_order_release);
    done_.notify_all();
}

void GeoLoader::start() {
    // The state never returns to NotStarted, so later calls leave here and a failed load is not
    // tried again.
    GeoLoad expected = GeoLoad::NotStarted;
    if (!load_.compare_exchange_strong(expected, GeoLoad::Loading)) return;
    try {
        thread_ = std::thread([this] {
            platform::set_thread_name("geo-ip");
            finish(load_or_log(xz_));
        });
    } catch (const std::system_error& e) {
        // Without a thread there is no table: windows stop waiting for one.
        log::warn("kzo_app::geo", std::string("geo-ip: no thread to load the country table on: ") + e.what());
        finish(std::nullopt);
    }
}

GeoView GeoLoader::view() {
    start();
    switch (state()) {
        case GeoLoad::Ready:
            return {false, &*table_};
        case GeoLoad::Absent:
            return {false, nullptr};
        default:
            return {true, nullptr};
    }
}

const GeoDatabase* GeoLoader::wait() {
    start();
    std::unique_lock lock(mutex_);
    // Tested before sleeping too, so a finished load returns at once.
    done_.wait(lock, [&] { return state() == GeoLoad::Ready || state() == GeoLoad::Absent; });
    return table_ ? &*table_ : nullptr;
}

}  // namespace kzo::geo
