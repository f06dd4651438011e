/*
 * Builds gallery-dl's command lines, reads the lines of its listing and stops its runs.
 * gallery_dl_features turns the program's version into flags that gallery_base_args and
 * gallery_run_args use to choose options. gallery_run_args derives the listing's arguments from
 * the download's, so both make the same selection, and gallery_listing_line accepts only files
 * below the destination. A GalleryRun's destructor and move assignment both go through end(),
 * which stops the run before it joins the thread.
 */
#include "tools/runs/gallery/gallery_run.hpp"

#include "engine/net/addresses/url.hpp"
#include "platform/runtime/version.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/runs/network_env.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kDefaultAgentStart = "KivoDownloadManager/";
constexpr std::string_view kProductWeb = "https://github.com/kivo-downloads/kivodownloadmanager";

bool at_least(const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>& v, std::uint32_t major,
              std::uint32_t minor, std::uint32_t patch) {
    return v >= std::make_tuple(major, minor, patch);
}

std::string without_line_ends(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// "system" gets no features at all, while another version that cannot be read as three numbers is
// treated as recent and gets all of them. 1.25.0 passes only the middle test, for 1.24.0.
GalleryFeatures gallery_dl_features(std::string_view version) {
    if (version == "system") return {};
    auto v = version_triple(version);
    if (!v) return {true, true, true};
    return {at_least(*v, 1, 27, 1), at_least(*v, 1, 24, 0), at_least(*v, 1, 32, 0)};
}

std::expected<HelperCommand, ProcError> gallery_base_args(const Installed& program,
                                                          const std::vector<std::string>& extra,
                                                          std::string_view address,
                                                          const engine::NetworkOptions& options,
                                                          HelperRelay* relay) {
    HelperCommand command = helper_command(program.exe);
    auto network = child_network_env(command, true, address, options, relay);
    if (!network) return std::unexpected(network.error());
    for (const std::string& a : extra) {
        auto ok = check_argument(a);
        if (!ok) return std::unexpected(ok.error());
        command.args.push_back(std::move(*ok));
    }
    // Keeps the user's own gallery-dl configuration out, so that the run depends on the arguments
    // given here.
    command.args.emplace_back("--ignore-config");
    if (gallery_dl_features(program.version).no_input) command.args.emplace_back("--no-input");
    command.args.insert(command.args.end(), network->begin(), network->end());
    auto checked = check_argument(address);
    if (!checked) return std::unexpected(checked.error());
    // Ends the options, so an address that starts with a dash is not read as one.
    command.args.emplace_back("--");
    command.args.push_back(std::move(*checked));
    return command;
}

// The part of path below folder, compared name by name: for "/a/b", the path "/a/b/x/1.jpg" gives
// "x/1.jpg", while "/a/bc/1.jpg" gives none although its text starts the same. The folder itself
// gives none too.
std::optional<fs::path> below_folder(const fs::path& folder, const fs::path& path) {
    auto p = path.begin();
    for (const fs::path& part : folder) {
        if (part.empty()) continue;
        if (p == path.end() || *p != part) return std::nullopt;
        ++p;
    }
    fs::path rest;
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        // The comparison is on names only and does not resolve "..", so "/a/b/../c" would pass as
        // lying below "/a/b" if such parts were let through.
        if (*p == "." || *p == ".." || p->has_root_path()) return std::nullopt;
        rest /= *p;
    }
    if (rest.empty()) return std::nullopt;
    return rest;
}

std::optional<GalleryEntry> gallery_listing_line(std::string_view line, const fs::path& destination) {
    if (!line.starts_with("JQVG ")) return std::nullopt;
    line.remove_prefix(5);
    // The first tab ends the address, so a later tab belongs to the path. Only line ends are taken
    // off the path, as blanks can be part of a file name.
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const std::string address(platform::trim_ascii_whitespace(line.substr(0, tab)));
    auto url = net::Url::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
    const fs::path path(without_line_ends(line.substr(tab + 1)));
    if (!below_folder(destination, path) || path.filename().empty()) return std::nullopt;
    return GalleryEntry{address, path};
}

void GalleryRun::end() {
    // A moved-from run has no shared state and nothing to stop. Stopping must come before the
    // join, which would otherwise wait until the gallery is finished.
    if (shared_) stop_gallery_run(*this);
    if (thread_.joinable()) thread_.join();  // stopped: the program is ended, so this is short
}

GalleryRun& GalleryRun::operator=(GalleryRun&& other) noexcept {
    if (this != &other) {
        // The old thread has to be joined before the new one is moved in: assigning to a
        // std::thread that is still joinable ends the program.
        end();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

GalleryRun::~GalleryRun() {
    end();
}

GalleryArgs gallery_run_args(const GalleryFeatures& features, const fs::path& destination,
                             std::optional<std::uint64_t> limit, std::optional<std::uint64_t> rate,
                             const std::vector<std::string>& request_args) {
    GalleryArgs out;
    out.download = {"--directory", destination.string(), "--sleep", "1"};
    // A limit or rate of 0 means none; a limit of 5 gives "--range 1-5".
    if (limit && *limit != 0)
        out.download.insert(out.download.end(), {"--range", "1-" + std::to_string(*limit)});
    if (rate && *rate != 0) out.download.insert(out.download.end(), {"--limit-rate", std::to_string(*rate)});
    std::vector<std::string> rewritten;
    std::optional<std::string> agent;
    for (std::size_t i = 0; i < request_args.size(); ++i) {
        const std::string& a = request_args[i];
        const bool has_value = i + 1 < request_args.size();
        // The referer and added headers are dropped together with their values. The user agent is
        // held back, the last one winning, and is added again below in the form this version
        // takes.
        if (a == "--referer" || a == "--add-header") {
            if (has_value) ++i;
        } else if (a == "--user-agent") {
            if (has_value) agent = request_args[++i];
        } else if (a != "--no-cookies-from-browser") {
            rewritten.push_back(a);
        }
    }
    out.user_agent = agent.value_or(std::string(kDefaultAgentStart) + kVersion + " (+" +
                                    std::string(kProductWeb) + ") gallery-dl");
    if (features.user_agent_option)
        rewritten.insert(rewritten.end(), {"--user-agent", out.user_agent});
    else
        rewritten.insert(rewritten.end(), {"-o", "user-agent=" + out.user_agent});
    out.download.insert(out.download.end(), rewritten.begin(), rewritten.end());
    for (std::size_t i = 0; i < out.download.size(); ++i) {
        const std::string& a = out.download[i];
        // The listing has no use for the pause or the rate limit, so both go with their values.
        // The rest stays, including the range, so that it names the files the download would
        // fetch.
        if (a == "--sleep" || a == "--limit-rate") {
            ++i;
            continue;
        }
        out.listing.push_back(a);
    }
    out.listing.insert(out.listing.end(), {"--print", std::string(kGalleryListingTemplate)});
    return out;
}

void stop_gallery_run(const GalleryRun& run) {
    GalleryShared& shared = run.shared();
    shared.state.update([](GalleryFiles& files) {
        // Set before anything is cancelled, and only while the run is going, so a run that has
        // already ended keeps its outcome.
        if (files.progress.running()) files.progress.outcome = RunStopped{};
    });
    cancel_stream_tasks(*shared.control);
    std::shared_ptr<HelperChild> helper;
    {
        std::lock_guard lock(shared.helper_mutex);
        // Taken out under the lock but stopped after it is released, so the mutex is not held
        // while the program is being ended.
        helper = std::move(shared.helper);
        shared.helper.reset();
    }
    // The run's thread may still be reading it: the kill ends its output, the last holder releases it.
    if (helper) helper->stop();
}

VideoProgress gallery_run_snapshot(const GalleryRun& run) {
    GalleryShared& shared = run.shared();
    return progress_snapshot(shared.state.progress(), shared.control->transferring.load(), false);
}

bool gallery_run_ended(const GalleryRun& run) {
    return run.shared().ended.load();
}

}  // namespace kzo::tools
