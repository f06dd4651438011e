/*
 * Places, writes and reads the native messaging manifests through which browsers find the host
 * program, and reads the extension-seen file in the data folder. A test registry root, when set
 * and usable, stands in for the home, config and system folders alike, so it is asked for before
 * the real ones. A manifest's path comes from a browser's table entry joined to those places, and
 * write_host_manifest touches the file there only when its content differs. On reading, a missing
 * or malformed file gives an empty result, not an error.
 */
#include "ipc/browser_integration.hpp"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include "ipc/data_folder.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace fs = std::filesystem;

namespace kzo::ipc {

namespace {

// System folders have no leading slash: joining an absolute path would discard the root in front
// of it, a test root included. Brave has none, so system_manifest_path returns nothing for it.
// Mozilla's user folder hangs directly off the home folder, the others off the config folder.
constexpr std::array<NativeMessagingBrowser, 5> kNativeMessagingBrowsers = {{
    {"Google Chrome", "google-chrome/NativeMessagingHosts", ManifestKind::Chromium,
     "etc/opt/chrome/native-messaging-hosts"},
    {"Chromium", "chromium/NativeMessagingHosts", ManifestKind::Chromium,
     "etc/chromium/native-messaging-hosts"},
    {"Microsoft Edge", "microsoft-edge/NativeMessagingHosts", ManifestKind::Chromium,
     "etc/opt/edge/native-messaging-hosts"},
    {"Brave", "BraveSoftware/Brave-Browser/NativeMessagingHosts", ManifestKind::Chromium},
    {"Mozilla", ".mozilla/native-messaging-hosts", ManifestKind::Firefox,
     "usr/lib/mozilla/native-messaging-hosts", false},
}};

constexpr mode_t kManifestMode = 0644;  // the browsers read it; it holds nothing secret
// A host manifest or the extension-seen file: a few lines each.
constexpr std::uint64_t kMostSmallStateBytes = 1 << 20;

// Builds the manifest as a value, for the text and for the file writer alike. Chromium browsers
// list origins, with the closing slash they require; Firefox lists bare add-on ids under another
// key. The members are sorted so that write_host_manifest can compare the value with a parsed
// file.
json::Value manifest_value(ManifestKind kind, const fs::path& host_program, const ManifestAllowed& allowed) {
    json::Elements list;
    if (kind == ManifestKind::Chromium) {
        for (const auto& id : allowed.chromium_extension_ids)
            list.emplace_back("chrome-extension://" + id + "/");
    } else {
        for (const auto& id : allowed.firefox_addon_ids) list.emplace_back(id);
    }
    json::Members members;
    members.push_back({kind == ManifestKind::Chromium ? "allowed_origins" : "allowed_extensions",
                       json::Value::array(std::move(list))});
    members.push_back({"description", json::Value(kManifestDescription)});
    members.push_back({"name", json::Value(kHostName)});
    members.push_back({"path", json::Value(host_program.string())});
    members.push_back({"type", json::Value("stdio")});
    return json::Value::sorted_object(std::move(members));
}

}  // namespace

// Accepts an absolute path to an existing folder. " /tmp/reg/ " gives /tmp/reg; "/" alone is
// stripped to nothing and refused, as are "/a//b" (an empty component) and "/a/../b" (a step up).
std::optional<fs::path> browser_registry_root_from(std::optional<std::string_view> value) {
    if (!value || !platform::is_valid_utf8(*value)) return std::nullopt;
    std::string_view text = platform::trim_unicode_space(*value);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.empty() || text.front() != '/') return std::nullopt;
    // Every component after the leading "/" named, and none of them a step up.
    std::string_view rest = text.substr(1);
    while (true) {
        std::size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        if (component.empty() || component == "..") return std::nullopt;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    fs::path root(text);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return std::nullopt;
    return root;
}

std::optional<fs::path> browser_registry_root() {
    auto value = platform::test_hook(kTestRegistryVariable);
    if (!value) return std::nullopt;
    return browser_registry_root_from(std::string_view(*value));
}

std::span<const NativeMessagingBrowser> native_messaging_browsers() {
    return kNativeMessagingBrowsers;
}

std::string manifest_file_name() {
    return std::string(kHostName) + ".json";
}

std::optional<ManifestPlaces> manifest_places() {
    // With a test root all three places lie inside it, and the home folder and XDG_CONFIG_HOME are
    // not consulted.
    if (auto root = browser_registry_root())
        return ManifestPlaces{*root, *root / ".config", *root / "system"};
    auto home = platform::home_folder();
    if (!home) return std::nullopt;
    fs::path config = *home / ".config";
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification asks.
    if (auto xdg = platform::env_var("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) config = *xdg;
    return ManifestPlaces{*home, config, "/"};
}

fs::path user_manifest_folder(bool in_config, std::string_view folder, const ManifestPlaces& places) {
    return (in_config ? places.config : places.home) / fs::path(folder);
}

fs::path manifest_path(const NativeMessagingBrowser& browser, const ManifestPlaces& places) {
    return user_manifest_folder(browser.in_config, browser.user_folder, places) / manifest_file_name();
}

// Takes .config under the base as the config folder without asking the environment, so
// XDG_CONFIG_HOME has no effect on this overload.
fs::path manifest_path(const NativeMessagingBrowser& browser, const fs::path& base) {
    return manifest_path(browser, ManifestPlaces{base, base / ".config", "/"});
}

std::optional<fs::path> manifest_base() {
    if (auto root = browser_registry_root()) return root;
    return platform::home_folder();
}

std::optional<fs::path> system_manifest_path(const NativeMessagingBrowser& browser,
                                             const fs::path& system_root) {
    if (browser.system_folder.empty()) return std::nullopt;
    return system_root / fs::path(browser.system_folder) / manifest_file_name();
}

// Must name the same folder as manifest_places does for a test root.
fs::path system_manifest_root() {
    if (auto root = browser_registry_root()) return *root / "system";
    return "/";
}

std::string host_manifest_text(ManifestKind kind, const fs::path& host_program,
                               const ManifestAllowed& allowed) {
    return json::to_text(manifest_value(kind, host_program, allowed), json::WriteOptions{.pretty = true});
}

// Returns false when the file already says the same and true after writing. A file that is
// missing, too large or not a JSON object is written anew.
platform::IoResult<bool> write_host_manifest(const fs::path& path, ManifestKind kind,
                                             const fs::path& host_program, const ManifestAllowed& allowed) {
    json::Value wanted = manifest_value(kind, host_program, allowed);
    if (auto existing = platform::read_regular_file(path, kMostSmallStateBytes)) {
        if (auto parsed = json::parse(*existing); parsed && parsed->is_object()) {
            // Sorted like the wanted value, so a file that differs only in spacing or member order
            // is not rewritten.
            parsed->sort_members();
            if (*parsed == wanted) return false;
        }
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return std::unexpected(
            platform::IoError::from_errno(ec.value())
                .with_text("cannot make " + path.parent_path().string() + ": " + ec.message()));
    safesave::SaveOptions options;
    options.new_file_mode = kManifestMode;
    std::string text = json::to_text(wanted, json::WriteOptions{.pretty = true});
    if (auto saved = safesave::save_file(path, text, options); !saved) return std::unexpected(saved.error());
    return true;
}

std::optional<fs::path> manifest_host_program(const fs::path& path) {
    auto text = platform::read_regular_file(path, kMostSmallStateBytes);
    if (!text) return std::nullopt;
    auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json::Value* program = parsed->find("path");
    if (!program || !program->if_string()) return std::nullopt;
    // Hand-edited manifests pad the path; a blank one names no program.
    const std::string_view trimmed = platform::trim_unicode_space(*program->if_string());
    if (trimmed.empty()) return std::nullopt;
    fs::path p{std::string(trimmed)};
    // A relative path is taken from the manifest's own folder, not the working directory: bin/host
    // in /a/m.json gives /a/bin/host.
    return p.is_absolute() ? p : path.parent_path() / p;
}

// Chromium extension ids are 32 letters from a to p, hexadecimal digits written as letters;
// capitals are refused.
bool is_valid_extension_id(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (c < 'a' || c > 'p') return false;
    return true;
}

std::optional<std::string> extension_store_link(std::string_view store_host, std::string_view extension_id) {
    if (!is_valid_extension_id(extension_id)) return std::nullopt;
    return "https://" + std::string(store_host) + "/detail/kivo-download-manager/" +
           std::string(extension_id);
}

namespace {

// The host writes plain names; a control character (a CR of a CRLF file, an escape) would reach the window.
std::string without_controls(std::string_view text) {
    // Without the cast below, a byte above 0x7f would be negative where char is signed and be
    // dropped, breaking UTF-8 names. The tab is the one control character kept.
    std::string out;
    for (char c : text)
        if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) || c == '\t') out += c;
    return out;
}

}  // namespace

// Makes one entry per non-blank line, split at the first tab: "Chrome", tab, "abc", CR gives
// Chrome and abc. A line without a tab gets an empty second part, and later tabs stay in the
// second. Order and duplicates are kept.
std::vector<ExtensionSeenEntry> parse_extension_seen(std::string_view text) {
    std::vector<ExtensionSeenEntry> out;
    std::size_t start = 0;
    // start may equal the size, after a closing newline or for an empty text; that last line is
    // empty and is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!platform::trim_unicode_space(line).empty()) {
            std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos)
                out.push_back({without_controls(line), std::string()});
            else
                out.push_back(
                    {without_controls(line.substr(0, tab)), without_controls(line.substr(tab + 1))});
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// A missing, oversized or non-UTF-8 file gives the same empty list as one without entries.
std::vector<ExtensionSeenEntry> read_extension_seen_in(const fs::path& data_folder) {
    auto text = platform::read_regular_file(data_folder / kExtensionSeenFileName, kMostSmallStateBytes);
    if (!text || !platform::is_valid_utf8(*text)) return {};
    return parse_extension_seen(*text);
}

std::vector<ExtensionSeenEntry> read_extension_seen() {
    auto folder = data_folder();
    if (!folder) return {};
    return read_extension_seen_in(*folder);
}

// Asks only whether the path can be found, so an empty or malformed file counts as seen here
// although read_extension_seen_in returns no entries for it.
bool extension_seen_in(const fs::path& data_folder) {
    struct stat st {};
    return ::stat((data_folder / kExtensionSeenFileName).c_str(), &st) == 0;
}

bool extension_seen() {
    auto folder = data_folder();
    return folder && extension_seen_in(*folder);
}

}  // namespace kzo::ipc
