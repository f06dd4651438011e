#pragma once
// The tray icon as a StatusNotifierItem with its menu over dbusmenu, on a session bus connection of its own
// that one thread "tray item" owns: every bus call, signal and answer happens there, so the window thread
// only hands over a new menu, tooltip or picture and never waits for the bus. The item registers with the
// StatusNotifierWatcher and again each time a watcher appears; with no watcher on the bus nobody shows the
// icon, and the presence is `Gone`.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::platform {

// Whether a tray shows the icon: registered with a watcher (There), not yet known, or no watcher (Gone).
enum class TrayPresence : std::uint8_t { There, Unknown, Gone };
std::string_view presence_name(TrayPresence presence);

struct TrayMenuEntry {
    enum class Kind : std::uint8_t { Item, Check, Separator, Submenu };
    Kind kind = Kind::Item;
    std::int32_t id = 0;                // unique and above 0 (0 is the menu's root); what a choice reports
    std::string text;                   // shown as written
    std::optional<std::size_t> access;  // byte offset of the access letter in `text`
    bool enabled = true;
    bool checked = false;                 // Check entries
    std::vector<TrayMenuEntry> children;  // Submenu entries
    bool operator==(const TrayMenuEntry&) const = default;
};

// dbusmenu's label: "_" marks the access letter, so a literal "_" is written twice.
std::string dbusmenu_label(std::string_view text, std::optional<std::size_t> access);

// A square picture, `size` × `size` RGBA bytes, row by row.
struct TrayPicture {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};
// IconPixmap's form: ARGB32 in network byte order. Pictures outside 16-256 px, or whose bytes do not fill
// the square, are left out.
struct TrayPixmap {
    int size = 0;
    std::vector<std::uint8_t> argb;
};
std::vector<TrayPixmap> tray_pixmaps(const std::vector<TrayPicture>& pictures);

struct TrayEvent {
    enum class Kind : std::uint8_t { Activate, SecondaryActivate, MenuChosen };
    Kind kind = Kind::Activate;
    std::int32_t x = 0, y = 0;  // Activate, SecondaryActivate: the pointer, in screen pixels
    std::int32_t entry = 0;     // MenuChosen: the entry's id
};

struct TrayItemOptions {
    std::string bus_address;  // empty: the session's own bus
    std::string id = "kivo-download-manager";
    std::string title;
    std::string tooltip;
    std::vector<TrayPicture> pictures;
    bool right_to_left = false;
};

class TrayItem {
  public:
    // Both run on the tray item's thread and must not block: hand the value on and wake the window.
    using EventHandler = std::function<void(const TrayEvent&)>;
    using PresenceHandler = std::function<void(TrayPresence)>;

    // Returns at once: the item's thread joins the bus (no bus, or a name refused, is logged as "tray icon:
    // not made: ..." and the presence is Gone). An error is why no thread could run it.
    static std::expected<std::unique_ptr<TrayItem>, std::string> start(TrayItemOptions options,
                                                                       EventHandler on_event,
                                                                       PresenceHandler on_presence);
    ~TrayItem();
    TrayItem(const TrayItem&) = delete;
    TrayItem& operator=(const TrayItem&) = delete;

    // From any thread; the bus learns of it at once (LayoutUpdated, NewToolTip, NewIcon).
    void set_menu(std::vector<TrayMenuEntry> entries);
    void set_tooltip(std::string text);
    void set_pictures(std::vector<TrayPicture> pictures);

    TrayPresence presence() const;
    // The item's well-known name, "org.kde.StatusNotifierItem-<pid>-<n>".
    const std::string& service_name() const;

    struct Inner;

  private:
    explicit TrayItem(std::unique_ptr<Inner> inner);
    std::unique_ptr<Inner> inner_;
};

}  // namespace kzo::platform
