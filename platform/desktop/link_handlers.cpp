#include "platform/desktop/link_handlers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/desktop/desktop_entry.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::platform::handlers";
// Written whole beside the file as a fresh file (whatever stood at the temporary name, a link or a pipe, is
// removed first, never followed or waited on), flushed, then renamed over it.
std::optional<std::string> save_whole(const fs::path& file, std::string_view text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = file.string() + ".kzo-new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot write " + temp.string() + ": " + os_error_text(errno);
    auto written = write_all(fd, text);
    if (written && ::fsync(fd) != 0) written = last_os_error();
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return written.error().text;
    }
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return "cannot replace " + file.string();
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "type=a;b;" without `id`; none when nothing is left.
std::optional<std::string> value_without(std::string_view key, std::string_view value, std::string_view id) {
    std::string kept;
    while (!value.empty()) {
        const std::size_t end = std::min(value.find(';'), value.size());
        const std::string_view one = trimmed(value.substr(0, end));
        value.remove_prefix(std::min(end + 1, value.size()));
        if (one.empty() || one == id) continue;
        kept += std::string(one) + ";";
    }
    if (kept.empty()) return std::nullopt;
    return std::string(key) + "=" + kept;
}

// A bare program name as the desktop would run it: the first PATH folder that holds it.
fs::path program_on_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const std::string search = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    for (std::string_view rest = search; !rest.empty();) {
        const std::size_t end = std::min(rest.find(':'), rest.size());
        const std::string_view folder = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (folder.empty() || folder.front() != '/') continue;
        const fs::path candidate = fs::path(std::string(folder)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// "xdg-mime default" for both types with `id`.
std::optional<std::string> make_default_handler(const std::string& id) {
    ProcessSpec spec;
    spec.program = "xdg-mime";
    spec.args = {"default", id, std::string(kMagnetType), std::string(kTorrentType)};
    spec.time_limit = std::chrono::seconds(20);
    const auto ran = run_process(spec);
    if (!ran) return ran.error().text;
    if (ran->exit_code != 0) return "xdg-mime default failed: " + ran->err;
    log::info(kLogTarget, "handlers: magnet links and .torrent files open with " + id);
    return std::nullopt;
}

}  // namespace

std::string link_handler_entry(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kivo Download Manager\n"
           "Exec=" +
           string_escaped(quote_exec_argument(program.string())) +
           " %u\n"
           "MimeType=" +
           std::string(kMagnetType) + ";" + std::string(kTorrentType) +
           ";\n"
           "NoDisplay=true\n";
}

std::optional<LinkHandlerPlaces> link_handler_places() {
    const std::optional<fs::path> data = user_data_home();
    const std::optional<fs::path> config = user_config_home();
    if (!data || !config) return std::nullopt;
    LinkHandlerPlaces places{*data / "applications", *config / "mimeapps.list", {}};
    std::string dirs = env_var("XDG_DATA_DIRS").value_or("");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (std::string_view rest = dirs; !rest.empty();) {
        const std::size_t end = std::min(rest.find(':'), rest.size());
        if (end > 0)
            places.system_applications.push_back(fs::path(std::string(rest.substr(0, end))) / "applications");
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return places;
}

bool entry_runs_program(const fs::path& entry, const fs::path& program) {
    const std::optional<DesktopEntry> read = read_desktop_entry(entry);
    if (!read) return false;
    const std::optional<std::vector<std::string>> args = parse_exec(read->exec);
    if (!args || args->empty()) return false;
    std::error_code ec;
    return fs::equivalent(program_on_path(args->front()), program, ec) && !ec;
}

std::optional<std::string> system_link_handler(const fs::path& program,
                                               const std::vector<fs::path>& system_applications) {
    for (const fs::path& folder : system_applications) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path& file = it->path();
            if (file.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            const std::optional<DesktopEntry> entry = read_desktop_entry(file);
            if (!entry || entry->hidden ||
                std::ranges::find(entry->mime_types, kMagnetType) == entry->mime_types.end())
                continue;
            if (!entry_runs_program(file, program)) continue;
            // The desktop id: the path under the folder with "-" for "/".
            std::string id = file.lexically_relative(folder).string();
            std::ranges::replace(id, '/', '-');
            return id;
        }
    }
    return std::nullopt;
}

std::optional<std::string> register_link_handlers(bool on, const fs::path& program,
                                                  const LinkHandlerPlaces& places, bool make_default) {
    const fs::path entry = places.applications / kLinkHandlerId;
    if (on) {
        if (auto system = system_link_handler(program, places.system_applications)) {
            if (!make_default) return std::nullopt;
            log::info(kLogTarget,
                      "handlers: the system's " + *system + " runs this program; ours is not written");
            return make_default_handler(*system);
        }
        if (auto failed = save_whole(entry, link_handler_entry(program))) return failed;
        if (!make_default) return std::nullopt;
        return make_default_handler(std::string(kLinkHandlerId));
    }
    if (!fs::exists(entry)) return std::nullopt;
    if (!entry_runs_program(entry, program)) {
        log::info(kLogTarget, "handlers: " + entry.string() + " runs another program; it is left alone");
        return std::nullopt;
    }
    if (auto text = read_file(places.mimeapps)) {
        const std::string kept = without_handler(*text, kLinkHandlerId, {kMagnetType, kTorrentType});
        if (kept != *text)
            if (auto failed = save_whole(places.mimeapps, kept)) return failed;
    }
    std::error_code ec;
    fs::remove(entry, ec);
    if (ec) return "cannot remove " + entry.string() + ": " + ec.message();
    log::info(kLogTarget, "handlers: magnet links and .torrent files no longer open with this program");
    return std::nullopt;
}

std::optional<std::string> default_handler(std::string_view type) {
    ProcessSpec spec;
    spec.program = "xdg-mime";
    spec.args = {"query", "default", std::string(type)};
    spec.time_limit = std::chrono::seconds(20);
    const auto ran = run_process(spec);
    if (!ran || ran->exit_code != 0) return std::nullopt;
    const std::string_view id = trimmed(std::string_view(ran->out).substr(0, ran->out.find('\n')));
    if (id.empty()) return std::nullopt;
    return std::string(id);
}

std::string without_handler(std::string_view mimeapps, std::string_view id,
                            const std::vector<std::string_view>& types) {
    std::string out;
    while (!mimeapps.empty()) {
        const std::size_t end = mimeapps.find('\n');
        const std::string_view line = mimeapps.substr(0, end);
        mimeapps.remove_prefix(end == std::string_view::npos ? mimeapps.size() : end + 1);
        const std::size_t eq = line.find('=');
        const std::string_view key =
            eq == std::string_view::npos ? std::string_view{} : trimmed(line.substr(0, eq));
        if (eq != std::string_view::npos && std::ranges::find(types, key) != types.end()) {
            if (auto kept = value_without(key, line.substr(eq + 1), id)) out += *kept + "\n";
            continue;
        }
        out += std::string(line);
        if (end != std::string_view::npos) out += '\n';
    }
    return out;
}

}  // namespace kzo::platform
