#pragma once
// What the browser integration shares: the browsers known by their program file, the native-messaging
// manifests the browsers look for, the folder tests move them to, the extension's store page and the
// "extension-seen" marker the native-messaging host leaves in the data folder.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/io_error.hpp"

namespace kzo::ipc {

inline constexpr std::string_view kHostName = "com.kivodownloadmanager.host";
inline constexpr const char* kTestRegistryVariable = "KZO_TEST_REGISTRY";
inline constexpr std::string_view kExtensionSeenFileName = "extension-seen";
inline constexpr std::string_view kManifestDescription = "Kivo Download Manager";

// ---- Where the manifests go ----

// The folder that takes the place of the home folder for every manifest, from KZO_TEST_REGISTRY, so tests
// never touch the real browser set-up. Nothing when the variable is unset or not an absolute path of an
// existing folder.
std::optional<std::filesystem::path> browser_registry_root();
// The same rule on a given value of the variable.
std::optional<std::filesystem::path> browser_registry_root_from(std::optional<std::string_view> value);

enum class ManifestKind { Chromium, Firefox };

struct NativeMessagingBrowser {
    std::string_view name;
    std::string_view user_folder;  // manifest folder relative to the configuration folder or the home folder
    ManifestKind kind;
    std::string_view system_folder = {};  // relative to the system root; empty: no machine-wide manifest
    bool in_config = true;                // under the configuration folder, else under the home folder
};

// Where the manifests lie: the host writes them and the pages read them there, so both take this one answer.
struct ManifestPlaces {
    std::filesystem::path home;
    std::filesystem::path config;       // $XDG_CONFIG_HOME, else ~/.config
    std::filesystem::path system_root;  // "/", or the test root's "system"
};
// The test root (KZO_TEST_REGISTRY) stands for the home folder and its "system" for "/"; nothing without a
// home folder.
std::optional<ManifestPlaces> manifest_places();
// The folder of a browser's own (per user) manifest.
std::filesystem::path user_manifest_folder(bool in_config, std::string_view folder,
                                           const ManifestPlaces& places);

// Google Chrome, Chromium, Microsoft Edge, Brave and Mozilla (the Firefox family), in that order.
std::span<const NativeMessagingBrowser> native_messaging_browsers();

// "com.kivodownloadmanager.host.json"; both families look the host up under that name.
std::string manifest_file_name();

// The user's manifest path for the browser.
std::filesystem::path manifest_path(const NativeMessagingBrowser& browser, const ManifestPlaces& places);
// The same under `base` standing for the home folder, its ".config" the configuration folder.
std::filesystem::path manifest_path(const NativeMessagingBrowser& browser, const std::filesystem::path& base);

// The base for user manifests: the test root when one is configured, else the home folder.
std::optional<std::filesystem::path> manifest_base();

// The machine-wide manifest, read when the user has none; nothing for a browser without such a folder.
std::optional<std::filesystem::path> system_manifest_path(const NativeMessagingBrowser& browser,
                                                          const std::filesystem::path& system_root);
// "/", or the test root's "system" folder.
std::filesystem::path system_manifest_root();

// What a manifest allows to start the host.
struct ManifestAllowed {
    std::vector<std::string> chromium_extension_ids;  // each becomes "chrome-extension://<id>/"
    std::vector<std::string> firefox_addon_ids;
};

// The manifest text: members in byte order of their names, two-space indent, no line feed at the end.
std::string host_manifest_text(ManifestKind kind, const std::filesystem::path& host_program,
                               const ManifestAllowed& allowed);

// Writes the manifest (mode 0644, through the safe save, its folder made when missing) unless the file
// already holds an equal JSON object. Gives whether it wrote.
platform::IoResult<bool> write_host_manifest(const std::filesystem::path& path, ManifestKind kind,
                                             const std::filesystem::path& host_program,
                                             const ManifestAllowed& allowed);

// The host program named by the manifest at `path` ("path" member; relative to the manifest's folder), or
// nothing when the file is missing or is no manifest.
std::optional<std::filesystem::path> manifest_host_program(const std::filesystem::path& path);

// ---- The extension ----

// 32 characters, each from "a" to "p": the alphabet of Chromium extension ids.
bool is_valid_extension_id(std::string_view id);

// "https://" + store host + "/detail/kivo-download-manager/" + id; nothing when the id is not valid.
std::optional<std::string> extension_store_link(std::string_view store_host, std::string_view extension_id);

struct ExtensionSeenEntry {
    std::string browser;
    std::string version;
    friend bool operator==(const ExtensionSeenEntry&, const ExtensionSeenEntry&) = default;
};

// One entry per line that is not blank: the text before the first tab is the browser, the rest its version;
// control characters other than a tab are left out.
std::vector<ExtensionSeenEntry> parse_extension_seen(std::string_view text);

// The entries of "extension-seen" in the data folder; empty without a data folder or a readable UTF-8 file.
std::vector<ExtensionSeenEntry> read_extension_seen();
std::vector<ExtensionSeenEntry> read_extension_seen_in(const std::filesystem::path& data_folder);

// Whether "extension-seen" exists in the data folder, empty or not.
bool extension_seen();
bool extension_seen_in(const std::filesystem::path& data_folder);

}  // namespace kzo::ipc
