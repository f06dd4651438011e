/*
 * Serves the icon and its menu from two bus objects, and keeps apart what the bus thread reads
 * from what other threads write. TrayItem::start fills an Inner and starts its thread; run then
 * connects, exports both objects, looks for the watcher and loops. The setters put new values into
 * a mailbox under the mutex and write to an eventfd; apply_mailbox moves them into the thread's
 * own copies and emits the matching signal, so the bus handlers read those copies without a lock.
 * Changes of presence and clicks go back through the two handlers. The destructor sets the stop
 * flag, wakes the loop and joins the thread before Inner goes away.
 */
#include "platform/desktop/tray_item.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/desktop/session_bus.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::platform {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemFace = "org.kde.StatusNotifierItem";
constexpr const char* kMenuFace = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kBadArgs = "org.freedesktop.DBus.Error.InvalidArgs";
// Requests served before the thread looks at its mailbox again, so a flood of calls cannot hold back a new
// menu or the stop.
constexpr int kBatch = 64;

using Props = std::map<std::string, sdbus::Variant>;
using Layout = sdbus::Struct<std::int32_t, Props, std::vector<sdbus::Variant>>;
using Pixmap = sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;
using MenuEvent = sdbus::Struct<std::int32_t, std::string, sdbus::Variant, std::uint32_t>;

// Process-wide: numbers the tray items' bus names, which are unique in the process.
std::atomic<unsigned> g_item_count{0};

// Builds the dbusmenu properties of one entry afresh from its fields. A separator carries its type
// alone, so asking it for "label" or "enabled" finds nothing.
Props entry_props(const TrayMenuEntry& e) {
    Props p;
    if (e.kind == TrayMenuEntry::Kind::Separator) {
        p["type"] = sdbus::Variant(std::string("separator"));
        return p;
    }
    p["label"] = sdbus::Variant(dbusmenu_label(e.text, e.access));
    p["enabled"] = sdbus::Variant(e.enabled);
    if (e.kind == TrayMenuEntry::Kind::Check) {
        p["toggle-type"] = sdbus::Variant(std::string("checkmark"));
        p["toggle-state"] = sdbus::Variant(std::int32_t{e.checked ? 1 : 0});
    }
    if (e.kind == TrayMenuEntry::Kind::Submenu)
        p["children-display"] = sdbus::Variant(std::string("submenu"));
    return p;
}

// An empty name list means all properties. Names the entry does not have are dropped without an
// error, so the result can be empty.
Props only_asked(Props props, const std::vector<std::string>& names) {
    if (names.empty()) return props;
    Props kept;
    for (const auto& n : names) {
        const auto it = props.find(n);
        if (it != props.end()) kept.emplace(n, it->second);
    }
    return kept;
}

// Builds the tree from the given children down. Depth 0 lists no children, depth 1 lists the
// direct ones, and a negative depth stays at -1 and so goes to the bottom. With depth 2 the
// children are built with depth 1 and the grandchildren with depth 0, so the grandchildren appear
// but nothing below them. The name filter applies at every level.
Layout layout_of(std::int32_t id, Props props, const std::vector<TrayMenuEntry>& children, std::int32_t depth,
                 const std::vector<std::string>& names) {
    std::vector<sdbus::Variant> kids;
    if (depth != 0) {
        for (const auto& c : children) {
            kids.emplace_back(layout_of(c.id, only_asked(entry_props(c), names), c.children,
                                        depth < 0 ? -1 : depth - 1, names));
        }
    }
    return Layout(id, std::move(props), std::move(kids));
}

// Maps the ids of the whole tree to pointers into the given vectors. The map is valid only while
// those vectors stay unchanged, so it must be rebuilt whenever the entries are replaced. If an id
// came twice, the entry visited later would win.
void index_entries(const std::vector<TrayMenuEntry>& entries,
                   std::map<std::int32_t, const TrayMenuEntry*>& out) {
    for (const auto& e : entries) {
        out[e.id] = &e;
        index_entries(e.children, out);
    }
}

std::vector<Pixmap> dbus_pixmaps(const std::vector<TrayPixmap>& pixmaps) {
    std::vector<Pixmap> out;
    // The size goes in twice because the bus form has a width and a height, and the pictures are
    // square.
    for (const auto& p : pixmaps) out.emplace_back(p.size, p.size, p.argb);
    return out;
}

}  // namespace

std::string_view presence_name(TrayPresence presence) {
    switch (presence) {
        case TrayPresence::There:
            return "There";
        case TrayPresence::Unknown:
            return "Unknown";
        case TrayPresence::Gone:
            return "Gone";
    }
    // Reached only by a value outside the enum.
    return "Unknown";
}

// Works byte by byte, which suits UTF-8 because no byte of a multibyte character equals "_".
// "Save_As" with access 5 becomes "Save___As": two underscores for the literal one, then the mark
// before "A". An access offset at or past the end marks nothing.
std::string dbusmenu_label(std::string_view text, std::optional<std::size_t> access) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (access && *access == i) out += '_';
        out += text[i];
        if (text[i] == '_') out += '_';
    }
    return out;
}

std::vector<TrayPixmap> tray_pixmaps(const std::vector<TrayPicture>& pictures) {
    std::vector<TrayPixmap> out;
    for (const auto& pic : pictures) {
        const auto n = static_cast<std::size_t>(pic.size) * static_cast<std::size_t>(pic.size);
        // A 16 px picture needs 16 * 16 * 4 = 1024 bytes. The exact size check is what lets the
        // loop below index without bounds checks.
        if (pic.size < 16 || pic.size > 256 || pic.rgba.size() != n * 4) continue;
        TrayPixmap px{pic.size, std::vector<std::uint8_t>(n * 4)};
        for (std::size_t i = 0; i < n; ++i) {
            // Alpha moves from last to first: the bytes 10, 20, 30, 255 become 255, 10, 20, 30.
            // Writing single bytes gives the network order on any host.
            px.argb[i * 4 + 0] = pic.rgba[i * 4 + 3];
            px.argb[i * 4 + 1] = pic.rgba[i * 4 + 0];
            px.argb[i * 4 + 2] = pic.rgba[i * 4 + 1];
            px.argb[i * 4 + 3] = pic.rgba[i * 4 + 2];
        }
        out.push_back(std::move(px));
    }
    return out;
}

// All state of one item, at a fixed heap address that the thread and the bus callbacks hold as a
// raw pointer. It must therefore outlive the thread.
struct TrayItem::Inner {
    // Declared before the objects and proxies made on it, so it is destroyed after them.
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> item, menu;
    std::unique_ptr<sdbus::IProxy> dbus, watcher;
    // Filled before the thread starts and not changed afterwards, which is why service_name can
    // return a reference without a lock.
    std::string address, name, id, title;
    EventHandler on_event;
    PresenceHandler on_presence;
    // Written on the item's thread and read from others through presence(), hence atomic.
    std::atomic<TrayPresence> presence{TrayPresence::Unknown};

    // The thread's own copies, read by the bus handlers.
    std::vector<TrayMenuEntry> entries;
    // Points into `entries`; the two change together in apply_mailbox.
    std::map<std::int32_t, const TrayMenuEntry*> by_id;
    // Goes up by one with each new menu. GetLayout returns it with the tree, so a host can tell
    // which LayoutUpdated the tree belongs to.
    std::uint32_t revision = 1;
    std::string tooltip;
    std::vector<TrayPixmap> pixmaps;
    bool rtl = false;

    // What other threads hand over.
    std::mutex mutex;
    // An empty optional means no change. A second value set before the thread looks replaces the
    // first, so the bus may see just the latest one.
    std::optional<std::vector<TrayMenuEntry>> new_menu;
    std::optional<std::string> new_tooltip;
    std::optional<std::vector<TrayPicture>> new_pictures;
    bool stop = false;
    // An eventfd that breaks the poll in run when the mailbox or the stop flag has changed.
    int wake_fd = -1;
    std::thread thread;

    ~Inner() {
        if (wake_fd >= 0) ::close(wake_fd);
    }
    void wake() const {
        const std::uint64_t one = 1;
        // Several writes before the thread reads add up to one wake-up. The descriptor does not
        // block, and a write refused because the counter is full loses nothing, since the
        // descriptor is readable already.
        [[maybe_unused]] const auto n = ::write(wake_fd, &one, sizeof one);
    }
    void set_presence(TrayPresence p) {
        // The exchange stores and compares in one step, so the log and the handler see changes
        // only. Registering again while already There stays silent.
        if (presence.exchange(p) == p) return;
        log::info("tray", std::string("tray icon: ") + std::string(presence_name(p)));
        if (on_presence) on_presence(p);
    }

    bool connect();
    void export_item();
    void export_menu();
    void watch_watcher();
    void register_item();
    Layout layout(std::int32_t parent, std::int32_t depth, const std::vector<std::string>& names) const;
    bool menu_event(std::int32_t entry, const std::string& kind);
    bool apply_mailbox();
    void run();
};

void TrayItem::Inner::export_item() {
    item = sdbus::createObject(*bus, kItemPath);
    // Makes a getter that holds its own copy of a fixed text. The picture and tooltip getters
    // below capture `this` instead, because their values can change.
    const auto text = [](std::string v) { return [v] { return v; }; };
    item->registerProperty("Category").onInterface(kItemFace).withGetter(text("ApplicationStatus"));
    item->registerProperty("Id").onInterface(kItemFace).withGetter(text(id));
    item->registerProperty("Title").onInterface(kItemFace).withGetter(text(title));
    item->registerProperty("Status").onInterface(kItemFace).withGetter(text("Active"));
    item->registerProperty("WindowId").onInterface(kItemFace).withGetter([] { return std::int32_t{0}; });
    for (const char* empty :
         {"IconName", "IconThemePath", "OverlayIconName", "AttentionIconName", "AttentionMovieName"}) {
        item->registerProperty(empty).onInterface(kItemFace).withGetter(text(""));
    }
    item->registerProperty("IconPixmap").onInterface(kItemFace).withGetter([this] {
        return dbus_pixmaps(pixmaps);
    });
    for (const char* none : {"OverlayIconPixmap", "AttentionIconPixmap"}) {
        item->registerProperty(none).onInterface(kItemFace).withGetter([] { return std::vector<Pixmap>{}; });
    }
    item->registerProperty("ToolTip").onInterface(kItemFace).withGetter([this] {
        // The first line becomes the title and the rest the body: "Kivo\n3 running" gives "Kivo"
        // and "3 running". Without a line break the whole text is the title and the body is empty.
        const auto cut = tooltip.find('\n');
        return ToolTip(std::string(), std::vector<Pixmap>{}, tooltip.substr(0, cut),
                       cut == std::string::npos ? std::string() : tooltip.substr(cut + 1));
    });
    // Tells hosts that a primary click is to call Activate rather than open the menu.
    item->registerProperty("ItemIsMenu").onInterface(kItemFace).withGetter([] { return false; });
    item->registerProperty("Menu").onInterface(kItemFace).withGetter(
        [] { return sdbus::ObjectPath(kMenuPath); });
    // Makes the handler for both click methods, which differ only in the kind they report. The
    // entry id is 0 because no menu entry is involved.
    const auto pointer = [this](TrayEvent::Kind kind) {
        return [this, kind](std::int32_t x, std::int32_t y) {
            if (on_event) on_event(TrayEvent{kind, x, y, 0});
        };
    };
    item->registerMethod("Activate").onInterface(kItemFace).implementedAs(pointer(TrayEvent::Kind::Activate));
    item->registerMethod("SecondaryActivate")
        .onInterface(kItemFace)
        .implementedAs(pointer(TrayEvent::Kind::SecondaryActivate));
    // The menu is served over dbusmenu; a host asking us to open one ourselves gets nothing.
    item->registerMethod("ContextMenu").onInterface(kItemFace).implementedAs([](std::int32_t, std::int32_t) {
    });
    // Accepted and ignored, so a host that sends wheel turns gets an ordinary reply instead of an
    // unknown-method error.
    item->registerMethod("Scroll").onInterface(kItemFace).implementedAs(
        [](std::int32_t, const std::string&) {});
    for (const char* signal : {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip"}) {
        item->registerSignal(signal).onInterface(kItemFace);
    }
    item->registerSignal("NewStatus").onInterface(kItemFace).withParameters<std::string>();
    item->finishRegistration();
}

Layout TrayItem::Inner::layout(std::int32_t parent, std::int32_t depth,
                               const std::vector<std::string>& names) const {
    // The root has id 0 and is not in by_id, so its properties are made up here and its children
    // are the top-level entries.
    if (parent == 0) {
        Props root;
        root["children-display"] = sdbus::Variant(std::string("submenu"));
        return layout_of(0, only_asked(std::move(root), names), entries, depth, names);
    }
    const auto it = by_id.find(parent);
    // Thrown from a handler, this goes back to the caller as a D-Bus error reply.
    if (it == by_id.end()) throw sdbus::Error(kBadArgs, "no such menu entry");
    return layout_of(parent, only_asked(entry_props(*it->second), names), it->second->children, depth, names);
}

// Returns whether the id exists in the current menu, not whether a choice was reported. A click on
// a disabled entry, a separator or a submenu still returns true, as do event kinds other than
// "clicked". An id from a menu that has since been replaced is looked up in the new one.
bool TrayItem::Inner::menu_event(std::int32_t entry, const std::string& kind) {
    const auto it = by_id.find(entry);
    if (it == by_id.end()) return false;
    const TrayMenuEntry& e = *it->second;
    const bool choosable = e.kind == TrayMenuEntry::Kind::Item || e.kind == TrayMenuEntry::Kind::Check;
    if (kind == "clicked" && choosable && e.enabled && on_event) {
        on_event(TrayEvent{TrayEvent::Kind::MenuChosen, 0, 0, entry});
    }
    return true;
}

void TrayItem::Inner::export_menu() {
    menu = sdbus::createObject(*bus, kMenuPath);
    menu->registerMethod("GetLayout")
        .onInterface(kMenuFace)
        .implementedAs(
            [this](std::int32_t parent, std::int32_t depth, const std::vector<std::string>& names) {
                return std::make_tuple(revision, layout(parent, depth, names));
            });
    menu->registerMethod("GetGroupProperties")
        .onInterface(kMenuFace)
        .implementedAs([this](const std::vector<std::int32_t>& ids, const std::vector<std::string>& names) {
            std::vector<sdbus::Struct<std::int32_t, Props>> out;
            // Walks the index rather than the request, so the answer comes in id order, ids that
            // do not exist are left out, and an empty request returns every entry.
            for (const auto& [key, e] : by_id) {
                if (!ids.empty() && std::find(ids.begin(), ids.end(), key) == ids.end()) continue;
                out.emplace_back(key, only_asked(entry_props(*e), names));
            }
            return out;
        });
    menu->registerMethod("GetProperty")
        .onInterface(kMenuFace)
        .implementedAs([this](std::int32_t entry, const std::string& property) {
            const auto it = by_id.find(entry);
            if (it == by_id.end()) throw sdbus::Error(kBadArgs, "no such menu entry");
            const Props props = entry_props(*it->second);
            const auto p = props.find(property);
            // Also the answer for a property the entry's kind does not carry, such as
            // "toggle-state" on a plain item.
            if (p == props.end()) throw sdbus::Error(kBadArgs, "no such property");
            return p->second;
        });
    menu->registerMethod("Event").onInterface(kMenuFace).implementedAs(
        [this](std::int32_t entry, const std::string& kind, const sdbus::Variant&, std::uint32_t) {
            menu_event(entry, kind);
        });
    menu->registerMethod("EventGroup")
        .onInterface(kMenuFace)
        .implementedAs([this](const std::vector<MenuEvent>& events) {
            std::vector<std::int32_t> unknown;
            for (const auto& ev : events) {
                if (!menu_event(ev.get<0>(), ev.get<1>())) unknown.push_back(ev.get<0>());
            }
            return unknown;
        });
    menu->registerMethod("AboutToShow").onInterface(kMenuFace).implementedAs([](std::int32_t) {
        // False means the host need not fetch the layout again: a new menu is announced by
        // LayoutUpdated when it is applied, not when it is opened.
        return false;
    });
    menu->registerMethod("AboutToShowGroup")
        .onInterface(kMenuFace)
        .implementedAs([this](const std::vector<std::int32_t>& ids) {
            std::vector<std::int32_t> unknown;
            for (auto i : ids) {
                // The root is let through by hand because by_id does not hold it.
                if (i != 0 && !by_id.contains(i)) unknown.push_back(i);
            }
            // The first list would name entries that need a refresh and stays empty for the same
            // reason as in AboutToShow; the second names the ids not found.
            return std::make_tuple(std::vector<std::int32_t>{}, unknown);
        });
    menu->registerProperty("Version").onInterface(kMenuFace).withGetter([] { return std::uint32_t{3}; });
    menu->registerProperty("TextDirection").onInterface(kMenuFace).withGetter([this] {
        return std::string(rtl ? "rtl" : "ltr");
    });
    menu->registerProperty("Status").onInterface(kMenuFace).withGetter([] { return std::string("normal"); });
    menu->registerProperty("IconThemePath").onInterface(kMenuFace).withGetter([] {
        return std::vector<std::string>{};
    });
    menu->registerSignal("LayoutUpdated")
        .onInterface(kMenuFace)
        .withParameters<std::uint32_t, std::int32_t>();
    menu->registerSignal("ItemsPropertiesUpdated")
        .onInterface(kMenuFace)
        .withParameters<std::vector<sdbus::Struct<std::int32_t, Props>>,
                        std::vector<sdbus::Struct<std::int32_t, std::vector<std::string>>>>();
    menu->registerSignal("ItemActivationRequested")
        .onInterface(kMenuFace)
        .withParameters<std::int32_t, std::uint32_t>();
    menu->finishRegistration();
}

// Asks without waiting, so a slow watcher does not stall the loop. The reply is handled later from
// processPendingRequest on this same thread and settles the presence either way.
void TrayItem::Inner::register_item() {
    watcher->callMethodAsync("RegisterStatusNotifierItem")
        .onInterface(kWatcherName)
        .withArguments(name)
        .uponReplyInvoke([this](const sdbus::Error* error) {
            if (error != nullptr) {
                log::warn("tray", std::string("tray icon: the watcher refused it: ") + error->getMessage());
            }
            set_presence(error == nullptr ? TrayPresence::There : TrayPresence::Gone);
        });
}

void TrayItem::Inner::watch_watcher() {
    watcher = sdbus::createProxy(*bus, kWatcherName, "/StatusNotifierWatcher");
    dbus = sdbus::createProxy(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    // Subscribed before NameHasOwner is asked, so a watcher that appears between the two steps is
    // not missed.
    dbus->uponSignal("NameOwnerChanged")
        .onInterface("org.freedesktop.DBus")
        .call([this](const std::string& owned, const std::string&, const std::string& owner) {
            if (owned != kWatcherName) return;
            // No new owner means the watcher left the bus. Any other change, including one watcher
            // taking over from another, brings one that does not know this item yet, so it
            // registers again.
            if (owner.empty()) {
                set_presence(TrayPresence::Gone);
            } else {
                register_item();
            }
        });
    dbus->finishRegistration();
    // NameOwnerChanged reports changes only, so a watcher that was already running has to be asked
    // for once.
    dbus->callMethodAsync("NameHasOwner")
        .onInterface("org.freedesktop.DBus")
        .withArguments(std::string(kWatcherName))
        .uponReplyInvoke([this](const sdbus::Error* error, bool owned) {
            if (error == nullptr && owned) {
                register_item();
            } else {
                set_presence(TrayPresence::Gone);
            }
        });
}

// Takes over what the setters left and returns false once a stop was asked for; changes still
// waiting at that moment are dropped.
bool TrayItem::Inner::apply_mailbox() {
    std::optional<std::vector<TrayMenuEntry>> menu_now;
    std::optional<std::string> tip_now;
    std::optional<std::vector<TrayPicture>> pictures_now;
    {
        std::lock_guard lock(mutex);
        if (stop) return false;
        // The values are swapped out under the lock and used after it is released, so a setter
        // never waits for bus calls or picture conversion.
        menu_now.swap(new_menu);
        tip_now.swap(new_tooltip);
        pictures_now.swap(new_pictures);
    }
    if (menu_now) {
        entries = std::move(*menu_now);
        // The old pointers refer to entries that have just been replaced, so the index is rebuilt
        // before any request is served again.
        by_id.clear();
        index_entries(entries, by_id);
        ++revision;
        // Parent 0 declares the whole tree changed. The first menu set after the start carries
        // revision 2.
        menu->emitSignal("LayoutUpdated").onInterface(kMenuFace).withArguments(revision, std::int32_t{0});
    }
    if (tip_now) {
        tooltip = std::move(*tip_now);
        // The signal carries no text; hosts read the ToolTip property again, and its getter
        // returns the new value.
        item->emitSignal("NewToolTip").onInterface(kItemFace);
    }
    if (pictures_now) {
        pixmaps = tray_pixmaps(*pictures_now);
        item->emitSignal("NewIcon").onInterface(kItemFace);
    }
    return true;
}

// Takes the name and exports both objects before run serves any request or registers with a
// watcher, so no host can meet a half-built item. On failure the presence is Gone and the thread
// ends.
bool TrayItem::Inner::connect() {
    bus = open_session_bus(address);
    if (!bus) {
        log::warn("tray", "tray icon: not made: no session bus");
        set_presence(TrayPresence::Gone);
        return false;
    }
    try {
        bus->requestName(name);
        export_item();
        export_menu();
    } catch (const sdbus::Error& e) {
        log::warn("tray", "tray icon: not made: " + e.getMessage());
        set_presence(TrayPresence::Gone);
        return false;
    }
    return true;
}

void TrayItem::Inner::run() {
    set_thread_name("tray item");
    // Everything on the bus happens here, the first calls too: a bus that does not answer holds up this
    // thread, never the window's.
    if (!connect()) return;
    try {
        watch_watcher();
        // The mailbox is looked at before the first poll, so a menu set while the thread was still
        // connecting goes out without a further wake-up.
        while (apply_mailbox()) {
            int served = 0;
            while (served < kBatch && bus->processPendingRequest()) ++served;
            // A full batch may have left requests in the queue, so the loop goes round without
            // sleeping.
            if (served == kBatch) continue;
            // Fetched anew in each round, because the events and the timeout to wait for depend on
            // what the connection has pending.
            const auto poll_data = bus->getEventLoopPollData();
            pollfd fds[2] = {{poll_data.fd, poll_data.events, 0}, {wake_fd, POLLIN, 0}};
            // After an interrupted poll revents is still 0 from the line above, so the read is
            // skipped and the loop simply goes on.
            if (::poll(fds, 2, poll_data.getPollTimeout()) < 0 && errno != EINTR) break;
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                // Reading resets the counter; otherwise each later poll would return at once. It
                // comes before the next apply_mailbox, and setters store before they wake, so a
                // value stored after this read makes the descriptor readable again.
                [[maybe_unused]] const auto n = ::read(wake_fd, &count, sizeof count);
            }
        }
    } catch (const sdbus::Error& e) {
        log::warn("tray", std::string("tray icon: off the bus: ") + e.getMessage());
        // The thread ends after this and makes no new connection.
        set_presence(TrayPresence::Gone);
    }
}

std::expected<std::unique_ptr<TrayItem>, std::string> TrayItem::start(TrayItemOptions options,
                                                                      EventHandler on_event,
                                                                      PresenceHandler on_presence) {
    auto inner = std::make_unique<Inner>();
    inner->address = options.bus_address;
    // The counter returns its old value, so the first item of process 4242 is
    // "org.kde.StatusNotifierItem-4242-1".
    inner->name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                  std::to_string(g_item_count.fetch_add(1) + 1);
    inner->id = options.id;
    inner->title = options.title;
    inner->tooltip = options.tooltip;
    inner->pixmaps = tray_pixmaps(options.pictures);
    inner->rtl = options.right_to_left;
    inner->on_event = std::move(on_event);
    inner->on_presence = std::move(on_presence);
    inner->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inner->wake_fd < 0) return std::unexpected(std::string("no event descriptor"));
    // Moving the unique_ptr into the TrayItem below does not move the Inner, so the thread's
    // pointer stays valid.
    Inner* raw = inner.get();
    try {
        raw->thread = std::thread([raw] { raw->run(); });
    } catch (const std::system_error& e) {
        // Inner is destroyed on this return, which closes the eventfd; its thread member never
        // started and needs no join.
        return std::unexpected(std::string("no thread: ") + e.what());
    }
    return std::unique_ptr<TrayItem>(new TrayItem(std::move(inner)));
}

TrayItem::TrayItem(std::unique_ptr<Inner> inner) : inner_(std::move(inner)) {}

// Must not run inside one of the two handlers: they are called on the very thread that is joined
// here.
TrayItem::~TrayItem() {
    {
        std::lock_guard lock(inner_->mutex);
        inner_->stop = true;
    }
    inner_->wake();
    if (inner_->thread.joinable()) inner_->thread.join();
}

// Replaces the whole menu. The wake comes after the lock is released, so the thread does not wake
// just to wait for the mutex.
void TrayItem::set_menu(std::vector<TrayMenuEntry> entries) {
    {
        std::lock_guard lock(inner_->mutex);
        inner_->new_menu = std::move(entries);
    }
    inner_->wake();
}

void TrayItem::set_tooltip(std::string text) {
    {
        std::lock_guard lock(inner_->mutex);
        inner_->new_tooltip = std::move(text);
    }
    inner_->wake();
}

void TrayItem::set_pictures(std::vector<TrayPicture> pictures) {
    {
        std::lock_guard lock(inner_->mutex);
        inner_->new_pictures = std::move(pictures);
    }
    inner_->wake();
}

TrayPresence TrayItem::presence() const {
    return inner_->presence.load();
}

const std::string& TrayItem::service_name() const {
    return inner_->name;
}

}  // namespace kzo::platform
