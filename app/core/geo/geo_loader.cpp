/*
 * Decompresses the embedded country database on a background thread and publishes the parsed table
 * through one process-wide state. The first caller to move the state from NotStarted to Loading
 * starts the thread; it ends in Ready or Absent, and nothing here moves it on from there. The
 * table is written before that last store, so a reader that has seen Ready can use it without the
 * mutex. geo_view returns at once with whatever the state is, while geo_database sleeps on the
 * condition variable until the load has ended.
 */
#include "app/core/geo/geo_loader.hpp"

#include <lzma.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::geo {

namespace {

constexpr std::uint64_t kMaxDecompressed = 64u << 20;  // far above any real table; stops a runaway stream

std::expected<std::vector<std::uint8_t>, std::string> unxz(std::span<const std::uint8_t> xz) {
    lzma_stream strm = LZMA_STREAM_INIT;
    // The second argument limits the decoder's own memory (128 MiB); the output size is limited in
    // the loop below.
    if (lzma_stream_decoder(&strm, kMaxDecompressed * 2, 0) != LZMA_OK)
        return std::unexpected("no XZ decoder");
    // A first guess at the output size: 1000 bytes of input get 4096, 1 MiB gets 4 MiB. The loop
    // doubles it when it fills up.
    std::vector<std::uint8_t> out(std::max<std::size_t>(xz.size() * 4, 4096));
    strm.next_in = xz.data();
    strm.avail_in = xz.size();
    lzma_ret ret = LZMA_OK;
    // The whole input is given at once with LZMA_FINISH, so a truncated stream ends in an error
    // code instead of LZMA_OK and the loop can't spin on it.
    while (ret == LZMA_OK) {
        if (strm.total_out == out.size()) {
            // Leaving here keeps ret at LZMA_OK, which the check after the loop takes as a
            // refusal.
            if (out.size() >= kMaxDecompressed) break;
            out.resize(std::min<std::size_t>(out.size() * 2, kMaxDecompressed));
        }
        strm.next_out = out.data() + strm.total_out;
        strm.avail_out = out.size() - strm.total_out;
        ret = lzma_code(&strm, LZMA_FINISH);
    }
    const std::size_t total = strm.total_out;
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END) return std::unexpected("the XZ data does not decompress");
    out.resize(total);
    return out;
}

struct LoaderState {
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<GeoLoad> load{GeoLoad::NotStarted};
    std::optional<GeoDatabase> table;
};

LoaderState& state() {
    static LoaderState s;
    return s;
}

// The loader's owner: made after the state, so at exit it is destroyed first and joins the load (about
// 70 ms at most) before the table goes.
struct LoaderThread {
    std::thread thread;
    ~LoaderThread() {
        if (thread.joinable()) thread.join();
    }
};

void load_into(LoaderState& s) {
    // Done before the mutex is taken, so the lock is held just for the hand-over.
    std::optional<GeoDatabase> made = load_or_log(embedded_geo_database());
    std::lock_guard lock(s.mutex);
    s.table = std::move(made);
    // The release store follows the table's assignment and pairs with the acquire load in
    // geo_view. Storing under the mutex also keeps a waiter in geo_database from missing the
    // notify between its check and its sleep.
    s.load.store(s.table ? GeoLoad::Ready : GeoLoad::Absent, std::memory_order_release);
    s.done.notify_all();
}

}  // namespace

std::expected<GeoDatabase, std::string> load_geo_database(std::span<const std::uint8_t> xz) {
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
        log::warn("kzo_app::geo", "geo-ip: the country database is refused: " + db.error());
        return std::nullopt;
    }
    return std::move(*db);
}

void start_geo_loader() {
    LoaderState& s = state();
    GeoLoad expected = GeoLoad::NotStarted;
    // One caller wins this exchange; later or concurrent ones find another state and return.
    if (!s.load.compare_exchange_strong(expected, GeoLoad::Loading)) return;
    try {
        static LoaderThread owner;
        owner.thread = std::thread([&s] {
            platform::set_thread_name("geo-ip");
            load_into(s);
        });
    } catch (const std::system_error& e) {
        // Without a thread there is no table: windows stop waiting for one.
        log::warn("kzo_app::geo", std::string("geo-ip: no thread to load the country table on: ") + e.what());
        std::lock_guard lock(s.mutex);
        s.load.store(GeoLoad::Absent, std::memory_order_release);
        s.done.notify_all();
    }
}

GeoLoad geo_load_state() {
    return state().load.load(std::memory_order_acquire);
}

GeoView geo_view() {
    start_geo_loader();
    LoaderState& s = state();
    switch (s.load.load(std::memory_order_acquire)) {
        case GeoLoad::Ready:
            return {false, &*s.table};
        case GeoLoad::Absent:
            return {false, nullptr};
        default:
            return {true, nullptr};
    }
}

const GeoDatabase* geo_database() {
    start_geo_loader();
    LoaderState& s = state();
    std::unique_lock lock(s.mutex);
    // The state is checked before sleeping, so a load that has already ended returns at once.
    s.done.wait(lock, [&] { return s.load.load() == GeoLoad::Ready || s.load.load() == GeoLoad::Absent; });
    return s.table ? &*s.table : nullptr;
}

}  // namespace kzo::geo
