// Downloads one file and exits 0 when it is complete; the crash test kills it at a random moment.
// Usage: kzo_crash_child URL DEST CONNECTIONS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/failure/failure_texts.hpp"
#include "engine/task/download.hpp"

int main(int argc, char** argv) {
    using namespace kzo;
    if (argc != 4) {
        std::fprintf(stderr, "usage: kzo_crash_child URL DEST CONNECTIONS\n");
        return 2;
    }
    auto url = net::Url::parse(argv[1]);
    if (!url) {
        std::fprintf(stderr, "bad address: %s\n", argv[1]);
        return 2;
    }
    engine::DownloadOptions options;
    options.connections = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    options.retry_delay = std::chrono::milliseconds(10);
    // Frequent checkpoints, so that a kill finds many states on the disk.
    options.checkpoint_every = std::chrono::milliseconds(50);
    options.tuning.tick = std::chrono::milliseconds(50);
    platform::Runtime runtime{"crash-child", 2};
    auto handle =
        engine::spawn_download(runtime, engine::Target{{}, engine::DestKind::File, argv[2], *url}, options);
    auto waiting = engine::wait_download(handle);
    auto result = runtime.run_on_this_thread(std::move(waiting));
    if (!result || !*result) {
        std::fprintf(stderr, "failed: %s\n",
                     result ? engine::failure_log_text(result->error()).c_str() : "exception");
        return 1;
    }
    return 0;
}
