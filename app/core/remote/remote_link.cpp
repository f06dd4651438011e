/*
 * Turns settings and a host list into what the remote server runs with, and builds the JSON of
 * texts its page shows. make_remote_link hands remote_page_texts to the server as a callback, so
 * the texts are built per call, for the languages passed in. RemoteServices keeps the link and the
 * hosts, and joins those hosts to each settings snapshot it applies.
 */
#include "app/core/remote/remote_link.hpp"

#include <map>

#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/negotiation.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "json/writer.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// The texts the phone page shows; the last five are translated under the context "unit".
constexpr std::string_view kPageTexts[] = {
    "More",
    "Forget this device",
    "Pair with Kivo Download Manager",
    "On the computer, open Options, then Remote, and click Pair a device. Enter the code it shows.",
    "Code",
    "This device's name",
    "Pair",
    "Address or magnet link",
    ".torrent file",
    "Choose a .torrent file",
    "Category",
    "When",
    "Add",
    "All",
    "Unfinished",
    "Finished",
    "No downloads here.",
    "Delete the file too",
    "Cancel",
    "Remove",
    "Wrong code. Tries left: {n}",
    "Wrong code. Show a new code in KZO and try again.",
    "KZO shows no code now. Click Pair a device there first.",
    "Wait a moment, then try again.",
    "KZO does not answer. Check that it is running and on the same network.",
    "KZO does not answer. Trying again...",
    "{size} free",
    "Automatic (by file type)",
    "Start now",
    "Wait in {queue}",
    "Stop",
    "Start",
    "Pause",
    "{done} of {size}",
    "KZO could not do it.",
    "Remove {name} from the list?",
    "This file is too large to be a torrent.",
    "Added. KZO is reading the torrent: it joins the list in a moment.",
    "Added.",
    "KZO cannot download this address.",
    "This is not a torrent file.",
    "KZO could not add it.",
    "Forget this device? It needs a new code to connect again.",
    "Queued",
    "Downloading",
    "Stopped",
    "Complete",
    "Error",
    "General",
    "Compressed",
    "Documents",
    "Music",
    "Programs",
    "Video",
    "Torrents",
    "Main download queue",
    "Synchronization queue"};
// A list of its own because these are looked up under a context and get prefixed keys in the
// answer.
constexpr std::string_view kUnitTexts[] = {"{n} KB", "{n} MB", "{n} GB", "{n} KB/sec", "{n} MB/sec"};

// The list is tried in written order and q weights are cut off unread: in "fr;q=0.1, de;q=0.9"
// French wins if a catalogue serves it.
std::size_t page_language(std::string_view languages) {
    const i18n::LanguageTable& table = i18n::language_table();
    std::size_t start = 0;
    while (start <= languages.size()) {
        // Without a further comma find returns npos, which min turns into the end of the list. The
        // last start is then size + 1, which ends the loop; an empty list takes one round with an
        // empty item.
        const std::size_t end = std::min(languages.find(',', start), languages.size());
        std::string_view item = languages.substr(start, end - start);
        item = platform::trim_unicode_space(item.substr(0, item.find(';')));
        if (!item.empty())
            if (auto found = i18n::negotiate_language(table, item)) return *found;
        start = end + 1;
    }
    return i18n::language_index();
}

}  // namespace

// An unset value and a value of commas and blanks both give an empty list; order and duplicates
// are kept.
std::vector<std::string> split_remote_hosts(const std::optional<std::string>& hosts) {
    std::vector<std::string> out;
    if (!hosts) return out;
    std::string_view text = *hosts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::string_view item = platform::trim_unicode_space(text.substr(start, end - start));
        if (!item.empty()) out.emplace_back(item);
        start = end + 1;
    }
    return out;
}

remote::RemoteSettings remote_settings_of(const model::Settings& settings,
                                          const std::vector<std::string>& hosts) {
    return remote::RemoteSettings{settings.remote_on, settings.remote_port, settings.remote_listen, hosts};
}

std::string remote_page_texts(std::string_view languages) {
    const std::size_t language = page_language(languages);
    const i18n::LanguageTable& table = i18n::language_table();
    const std::string code(table.code_of(language));
    // The map sorts the keys, so the answer's order doesn't depend on the arrays, and a text
    // listed twice would still give one key.
    std::map<std::string, std::string> texts;
    for (std::string_view text : kPageTexts)
        texts[std::string(text)] = std::string(i18n::translate_in(language, text));
    // The prefix keeps a unit text from overwriting a page text of the same words: "{n} KB" is
    // stored as "unit:{n} KB".
    for (std::string_view text : kUnitTexts)
        texts["unit:" + std::string(text)] =
            std::string(i18n::translate_with_context(language, "unit", text));
    json::Writer w;
    w.begin_object();
    w.key("lang");
    // A table entry without a code is reported as "en", so the page gets a language tag in every
    // case.
    w.string_value(code.empty() ? "en" : code);
    w.key("rtl");
    w.bool_value(i18n::is_right_to_left_tag(code));
    w.key("texts");
    w.begin_object();
    for (const auto& [key, value] : texts) {
        w.key(key);
        w.string_value(value);
    }
    w.end_object();
    w.end_object();
    return w.take_text();
}

// link_ must not be null here, while make_remote_link can return null, so whoever builds
// RemoteServices has to check first.
void RemoteServices::start_remote_control(const model::Settings& settings) {
    link_->server().apply_remote_settings(remote_settings_of(settings, hosts_));
}

std::shared_ptr<RemoteLink> make_remote_link(platform::Runtime& runtime,
                                             platform::Sender<ipc::IpcItem> to_app,
                                             std::function<void()> wake, remote::RemoteTuning tuning) {
    auto folder = ipc::data_folder();
    if (!folder) return nullptr;
    auto server = remote::RemoteServer::create(runtime, std::move(to_app), std::move(wake),
                                               *folder / "remote", remote_page_texts, std::move(tuning));
    return std::make_shared<RemoteLink>(std::move(server));
}

}  // namespace kzo::app
