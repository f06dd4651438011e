/*
 * Fetches the debug files of one release and lets a crash report be written again with them.
 * fetch_symbols builds and checks the address, hands the archive to the download engine, watches
 * it through follow, then clears other versions' folders, unpacks and deletes the archive. Errors
 * travel as text in an optional, where none means success. symbols_worth_fetching tells beforehand
 * whether a fetch makes sense, and rewrite_report_with_symbols reads the same dump anew once the
 * files are there.
 */
#include "crash/monitor/symbol_fetch.hpp"

#include <chrono>
#include <system_error>

#include "crash/monitor/core_dump.hpp"
#include "crash/monitor/monitor.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/task/download.hpp"
#include "extract/builtin_extract.hpp"
#include "platform/files/test_hooks.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr auto kPollEvery = std::chrono::milliseconds(150);
// Doubles as a marker: fetch_symbols compares the error with this text to tell an oversized
// archive from other failures. The number in it has to agree with kMaxSymbolArchive.
constexpr std::string_view kTooLarge = "the symbol archive is larger than 256 MiB";

// Every folder of symbols/ but this version's; files stay. Failures are ignored.
void drop_other_versions(const fs::path& folder, const std::string& version) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code entry_ec;
        // is_directory follows links, so a link to a folder needs the second check to be left
        // alone. Plain files stay, among them the downloaded archive, which is unpacked only after
        // this call.
        if (entry.path().filename() == version || !entry.is_directory(entry_ec) || entry.is_symlink(entry_ec))
            continue;
        fs::remove_all(entry.path(), entry_ec);
    }
}

std::optional<std::string> unpack(const fs::path& archive, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return ec.message();
    extract::ExtractContext context;
    context.root = target;
    // Bounds what comes out of the archive, not its own size; follow has already bounded that.
    context.max_bytes = kMaxSymbolBytes;
    context.max_entries = extract::kQueueEntryLimit;
    auto done = extract::extract_zip_builtin(archive, context, std::nullopt);
    if (!done) return done.error().display();
    return std::nullopt;
}

// Polls the download until it ends; an archive over the limit is stopped. The error text, or none.
asio::awaitable<std::optional<std::string>> follow(engine::DownloadHandle& handle,
                                                   const SymbolProgress& progress) {
    for (;;) {
        engine::Snapshot s = engine::download_snapshot(handle);
        if (progress) progress(s.bytes_done, s.size);
        // The announced size stops an oversized archive early; the byte count catches one whose
        // size was never told. Exactly 256 MiB still passes. Checked before the end of the
        // download, so an archive that finished between two polls is refused as well.
        if ((s.size && *s.size > kMaxSymbolArchive) || s.bytes_done > kMaxSymbolArchive) {
            // Cancelling only asks for the end. The wait below comes first so that fetch_symbols
            // deletes the partial files after the download has let go of them.
            handle.cancel.cancel();
            (void)co_await engine::wait_download(handle);
            co_return std::string(kTooLarge);
        }
        if (engine::has_ended(s.state)) break;
        co_await platform::sleep_for(kPollEvery);
    }
    auto result = co_await engine::wait_download(handle);
    if (!result) co_return engine::failure_log_text(result.error());
    co_return std::nullopt;
}

}  // namespace

bool is_release_version(std::string_view v) {
    // The checks on dots keep out names such as "..", ".1" and "1..0", which would otherwise pass
    // as digits and dots; "1.0.1" passes.
    return !v.empty() && v.size() <= 32 && v.find_first_not_of("0123456789.") == std::string_view::npos &&
           v.front() != '.' && v.back() != '.' && v.find("..") == std::string_view::npos;
}

bool symbols_worth_fetching(const CrashReport& report, const fs::path& data_folder) {
    const auto& session = report.snapshot.session;
    // The session is tested before it is read, and the version before it becomes part of a folder
    // path below.
    if (!report.dump || !session || session->install == "Built from source" ||
        !is_release_version(session->version))
        return false;
    if (!report.analysis || report.analysis->modules_without_symbols.empty()) return false;
    // Files already there end the matter even if they did not name every module, so the same set
    // is not fetched again and again.
    return !has_symbol_files(resolve_symbols_folder(data_folder, session->version), 3);
}

CrashReport rewrite_report_with_symbols(const CrashReport& first, const fs::path& data_folder) {
    std::optional<DumpAnalysis> analysis;
    if (first.dump) {
        // The first report's own analysis is not reused: it was made before the new files existed.
        auto a = analyse_dump(*first.dump, report_symbol_dirs(data_folder, first.snapshot));
        if (a) analysis = std::move(*a);
    }
    // Without a readable dump the first report stays as it is.
    if (!analysis) return first;
    return write_crash_report(first.dump, first.kind, first.snapshot, data_folder, std::move(analysis));
}

// The name ends in "-1.0.1-symbols-linux-x64.zip" for version 1.0.1. The published file and the
// local copy in symbols/ share it.
std::string symbol_archive_name(std::string_view version) {
    return "KivoDownloadManager-" + std::string(version) + "-symbols-" + std::string(kSymbolPlatform) +
           ".zip";
}

std::expected<std::string, std::string> symbol_archive_address(const ProjectPlace& place,
                                                               std::string_view version) {
    if (!is_release_version(version))
        return std::unexpected("not a release version: " + std::string(version));
    std::string text = place.web + "/" + place.repository + "/releases/download/v" + std::string(version) +
                       "/" + symbol_archive_name(version);
    auto url = net::Url::parse(text);
    if (!url) return std::unexpected("not an address: " + text);
    // The address is returned as the parser writes it, after a successful parse; fetch_symbols
    // relies on that when it parses it again without a check.
    return url->serialize();
}

bool symbol_fetch_may_reach(const ProjectPlace& place) {
    if (!platform::offscreen_test_mode_now()) return true;
    auto url = net::Url::parse(place.web);
    if (!url) return false;
    const std::string& host = url->host();
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

// All but the runtime are taken by value, because a coroutine may still run when its caller's
// arguments are gone. The runtime must outlive it.
asio::awaitable<std::optional<std::string>> fetch_symbols(platform::Runtime& runtime,
                                                          engine::DownloadOptions options,
                                                          fs::path data_folder, std::string version,
                                                          ProjectPlace place, SymbolProgress progress) {
    auto address = symbol_archive_address(place, version);
    if (!address) co_return address.error();
    fs::path folder = data_folder / "symbols";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) co_return ec.message();
    fs::path archive = folder / symbol_archive_name(version);
    engine::Target target;
    target.dest = archive;
    target.url = *net::Url::parse(*address);
    // A side file of an earlier fetch of the same address resumes it; any other starts anew.
    engine::DownloadHandle handle = engine::spawn_resume_from_side_file(
        runtime, engine::resume_file_path(archive), std::move(target), std::move(options), 0);
    if (auto error = co_await follow(handle, progress)) {
        // Too large is never worth resuming; any other failure may be, at the next crash.
        if (*error == kTooLarge) {
            fs::remove(engine::part_file_path(archive), ec);
            fs::remove(engine::resume_file_path(archive), ec);
        }
        co_return error;
    }
    // Only after a complete download, so a failed one leaves the older folders in place.
    drop_other_versions(folder, version);
    std::optional<std::string> unpacked = unpack(archive, folder / version);
    // The archive goes whether or not unpacking worked; after a failure the next fetch has to
    // download it again.
    fs::remove(archive, ec);
    co_return unpacked;
}

std::optional<std::string> fetch_symbols_now(const engine::DownloadOptions& options,
                                             const fs::path& data_folder, const std::string& version,
                                             const ProjectPlace& place, SymbolProgress progress) {
    platform::RuntimeOptions runtime_options;
    runtime_options.threads = 0;
    platform::Runtime runtime(runtime_options);
    auto outcome = runtime.run_on_this_thread(
        fetch_symbols(runtime, options, data_folder, version, place, std::move(progress)));
    // Two layers of failure: no outcome means that the coroutine ended by an exception, while an
    // ordinary fetch error sits inside the outcome as text.
    if (!outcome)
        return std::string("the symbol fetch stopped: ") + platform::describe_exception(outcome.error());
    return std::move(*outcome);
}

}  // namespace kzo::crash
