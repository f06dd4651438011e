/*
 * Receives X drag and drop on a separate thread and display connection. start sets up the proxy
 * window and hands the connection to run, whose loop passes client messages to on_message and
 * selection answers to read_data. The dragged bytes go through dropped_items into a list kept for
 * the current drag, which decides the status the source is told. finish moves that list into a
 * mutex-guarded queue that take_dropped empties. The drop and the data can arrive in either order,
 * so a drop is finished only once both are there.
 */
#include "ui/platform/xdnd_target.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"
#include "ui/platform/x11_errors.hpp"
#include "ui/platform/x11_messages.hpp"

namespace kzo::ui {

namespace {

constexpr long kXdndVersion = 5;
// 64 MiB. read_data divides it by 4, because XGetWindowProperty counts its length in 32-bit units.
constexpr std::size_t kMaxDropBytes = 64u << 20;
// In order of preference: best_drop_type returns the first of these that was offered, whatever
// order the source lists them in.
constexpr std::array<std::string_view, 5> kTypes{"text/uri-list", "text/x-moz-url", "UTF8_STRING",
                                                 "text/plain;charset=utf-8", "text/plain"};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters for bytes above 127, since tolower is undefined for
    // negative values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool link_piece(std::string_view piece) {
    const std::string l = lower(piece.substr(0, std::min<std::size_t>(piece.size(), 8)));
    return l.starts_with("http://") || l.starts_with("https://") || l.starts_with("ftp://") ||
           l.starts_with("ftps://") || l.starts_with("magnet:");
}

// Punctuation touching a link stays with it: "see magnet:x, now" gives the single item
// "magnet:x,".
std::vector<std::string> text_pieces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end > i && link_piece(text.substr(i, end - i))) out.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::vector<std::string> uri_list(std::string_view data) {
    std::vector<std::string> out;
    while (!data.empty()) {
        const auto nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        // Without a newline the rest of the data is the last line, and emptying `data` ends the
        // loop.
        data = nl == std::string_view::npos ? std::string_view{} : data.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // Lines starting with '#' are comments in text/uri-list. A line with a NUL anywhere in it
        // is dropped whole.
        if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos) continue;
        // The scheme is matched in any letter case. A file: line that yields no path is skipped,
        // as is a line with a scheme link_piece does not know.
        if (lower(line.substr(0, 5)) == "file:") {
            if (auto path = platform::file_uri_path(line)) out.push_back(std::move(*path));
        } else if (link_piece(line)) {
            out.emplace_back(line);
        }
    }
    return out;
}

// UTF-16 (little-endian, as browsers write it) to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::string_view data) {
    std::string out;
    // Reads bytes i and i + 1, so callers must have checked that i + 1 is within the data.
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                     (static_cast<unsigned char>(data[i + 1]) << 8));
    };
    // An odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        char32_t c = unit(i);
        if (c == 0) break;
        // The i + 3 bound makes sure both bytes of the second unit exist before it is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < data.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of 2 then skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        platform::append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::vector<std::string> dropped_items(std::string_view type, std::string_view data) {
    if (type == "text/uri-list") return uri_list(data);
    if (type == "text/x-moz-url") {
        // Address and title on alternate lines; only the addresses count.
        const std::string text = utf16_to_utf8(data);
        std::vector<std::string> out;
        std::size_t line = 0;
        // `at` may equal the size when the text ends in a newline; that last line is empty, adds
        // nothing and leaves through the break.
        for (std::size_t at = 0; at <= text.size(); ++line) {
            const auto nl = text.find('\n', at);
            const std::string_view piece =
                std::string_view(text).substr(at, nl == std::string::npos ? nl : nl - at);
            if (line % 2 == 0) {
                for (auto& p : text_pieces(piece)) out.push_back(std::move(p));
            }
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        return out;
    }
    // The plain text types end at the first NUL, if there is one; otherwise find returns npos and
    // the whole data is kept.
    return text_pieces(data.substr(0, data.find('\0')));
}

std::optional<std::string> best_drop_type(const std::vector<std::string>& offered) {
    for (const auto type : kTypes) {
        if (std::ranges::find(offered, type) != offered.end()) return std::string(type);
    }
    return std::nullopt;
}

// Once the thread runs, it alone uses the connection and the drag fields, without a lock; the
// destructor touches them again only after the join. A `source` of 0 means no drag is in progress.
struct XdndDropTarget::State {
    Display* display = nullptr;
    ::Window target = 0, proxy = 0;
    Atom aware, proxy_atom, enter, position, status, leave, drop, finished, selection, type_list, copy, prop;
    ::Window source = 0;
    // The window the source's messages name: some sources name the proxy they found, some the target, and
    // each takes only answers that name the same window.
    ::Window named = 0;
    std::optional<std::string> type;
    // Unset means the answer is still awaited; set but empty means there is nothing usable, so a
    // drop can be refused at once.
    std::optional<std::vector<std::string>> items;  // the data of the current drag, once read
    bool dropped = false;                           // the drop came before the data
    Time drop_time = CurrentTime;
    int wake_pipe[2] = {-1, -1};
};

std::unique_ptr<XdndDropTarget> XdndDropTarget::start(unsigned long window, std::function<void()> wake,
                                                      const char* display_name) {
    Display* d = XOpenDisplay(display_name);
    if (!d) return nullptr;
    std::unique_ptr<XdndDropTarget> t(new XdndDropTarget);
    t->state_ = std::make_unique<State>();
    State& s = *t->state_;
    s.display = d;
    s.target = window;
    t->wake_ = std::move(wake);
    const auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    s.aware = atom("XdndAware"), s.proxy_atom = atom("XdndProxy"), s.enter = atom("XdndEnter");
    s.position = atom("XdndPosition"), s.status = atom("XdndStatus"), s.leave = atom("XdndLeave");
    s.drop = atom("XdndDrop"), s.finished = atom("XdndFinished"), s.selection = atom("XdndSelection");
    s.type_list = atom("XdndTypeList"), s.copy = atom("XdndActionCopy"), s.prop = atom("KZO_DROP");
    // Serves as both the address for the source's messages and the requestor of the selection. It
    // is never mapped, so it needs no size or place on screen.
    s.proxy =
        XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    const long version = kXdndVersion;
    XChangeProperty(d, s.proxy, s.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // XDND requires a proxy window to carry XdndProxy naming itself; sources use this to tell a
    // live proxy from a stale property left on the target.
    XChangeProperty(d, s.proxy, s.proxy_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&s.proxy), 1);
    bool ok = false;
    {
        x11::QuietErrors quiet(d);
        XWindowAttributes attrs;
        // Doubles as the test that the target exists: it returns 0 for a bad window, and then no
        // property is written there.
        ok = XGetWindowAttributes(d, s.target, &attrs) != 0;
        if (ok) {
            XChangeProperty(d, s.target, s.aware, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&version), 1);
            XChangeProperty(d, s.target, s.proxy_atom, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&s.proxy), 1);
        }
    }
    // The pipe is created only if the target was found, so this path has no descriptors to close.
    // Resetting the state makes the destructor return early when `t` goes away.
    if (!ok || ::pipe(s.wake_pipe) != 0) {
        XDestroyWindow(d, s.proxy);
        XCloseDisplay(d);
        t->state_.reset();
        return nullptr;
    }
    XFlush(d);
    // Started last, when the window, atoms and pipe are all ready. The raw pointer stays valid
    // because the destructor joins the thread.
    t->thread_ = std::thread([raw = t.get()] { raw->run(); });
    return t;
}

XdndDropTarget::~XdndDropTarget() {
    if (!state_) return;
    // Set before the write, so the thread sees it when the byte ends its poll; otherwise it could
    // sleep for up to a second more.
    stop_ = true;
    const char c = 0;
    [[maybe_unused]] const auto n = ::write(state_->wake_pipe[1], &c, 1);
    if (thread_.joinable()) thread_.join();
    State& s = *state_;
    {
        x11::QuietErrors quiet(s.display);
        XDeleteProperty(s.display, s.target, s.proxy_atom);
        XDestroyWindow(s.display, s.proxy);
    }
    XCloseDisplay(s.display);
    ::close(s.wake_pipe[0]);
    ::close(s.wake_pipe[1]);
}

std::vector<std::string> XdndDropTarget::take_dropped() {
    std::lock_guard lock(mutex_);
    return std::exchange(dropped_, {});
}

namespace {

// The source can quit in the middle of a drag, leaving a window that no longer exists, hence the
// error guard around the send.
void send_client(Display* d, ::Window to, Atom type, std::array<long, 5> data) {
    x11::QuietErrors quiet(d);
    x11::send_client_message(d, to, to, type, data);
    XFlush(d);
}

std::vector<std::string> atom_names(Display* d, const std::vector<Atom>& atoms) {
    std::vector<std::string> out;
    x11::QuietErrors quiet(d);
    for (const Atom a : atoms) {
        // Unused type slots of an XdndEnter message hold None, which has no name to ask for.
        if (a == None) continue;
        if (char* name = XGetAtomName(d, a)) {
            out.emplace_back(name);
            XFree(name);
        }
    }
    return out;
}

std::vector<Atom> offered_atoms(Display* d, const XClientMessageEvent& e, Atom type_list) {
    std::vector<Atom> atoms;
    // Bit 0 says that more than three types are offered. When clear, they are in the message
    // itself; when set, they are read from XdndTypeList on the source window, up to 256 of them.
    if ((e.data.l[1] & 1) == 0) {
        for (int i = 2; i < 5; ++i) atoms.push_back(static_cast<Atom>(e.data.l[i]));
        return atoms;
    }
    x11::QuietErrors quiet(d);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, static_cast<::Window>(e.data.l[0]), type_list, 0, 256, False, XA_ATOM, &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib returns format 32 data as an array of long, even where long has 64 bits.
        const auto* list = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) atoms.push_back(static_cast<Atom>(list[i]));
    }
    if (data) XFree(data);
    return atoms;
}

}  // namespace

bool XdndDropTarget::accepts() const {
    return state_->items && !state_->items->empty() && !refuse_all_;
}

void XdndDropTarget::reply_status() {
    State& s = *state_;
    // Bit 0 accepts the drop and bit 1 asks for further position messages, so 3 accepts and 2
    // refuses while still following the pointer.
    send_client(s.display, s.source, s.status,
                {static_cast<long>(s.named), accepts() ? 3 : 2, 0, 0,
                 accepts() ? static_cast<long>(s.copy) : static_cast<long>(None)});
}

void XdndDropTarget::finish() {
    State& s = *state_;
    // Taken once, so that the queueing and the answer agree even if set_refuse_all is called in
    // between.
    const bool ok = accepts();
    if (ok) {
        std::lock_guard lock(mutex_);
        for (auto& item : *s.items) dropped_.push_back(std::move(item));
    }
    send_client(s.display, s.source, s.finished,
                {static_cast<long>(s.named), ok ? 1 : 0, ok ? static_cast<long>(s.copy) : 0, 0, 0});
    s.source = 0;
    s.items.reset();
    s.type.reset();
    s.dropped = false;
    drag_over_ = false;
    // Comes after the items are queued, so whoever is woken finds them. The callback runs on this
    // thread.
    if (wake_) wake_();
}

void XdndDropTarget::read_data() {
    State& s = *state_;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    {
        x11::QuietErrors quiet(s.display);
        if (XGetWindowProperty(s.display, s.proxy, s.prop, 0, kMaxDropBytes / 4, True, AnyPropertyType,
                               &actual, &format, &count, &after, &data) == Success &&
            data) {
            // `count` is in units of `format` bits: 5 units of format 8 are 5 bytes.
            bytes.assign(reinterpret_cast<const char*>(data), count * static_cast<unsigned long>(format / 8));
        }
    }
    if (data) XFree(data);
    s.items = s.type ? dropped_items(*s.type, bytes) : std::vector<std::string>{};
    drag_over_ = accepts();
    if (wake_) wake_();
}

void XdndDropTarget::on_message(const void* message) {
    State& s = *state_;
    const auto& m = *static_cast<const XClientMessageEvent*>(message);
    // Only an enter message sets the source; position, leave and drop from another window are
    // ignored.
    const bool from_source = static_cast<::Window>(m.data.l[0]) == s.source;
    if (m.message_type == s.enter) {
        s.source = static_cast<::Window>(m.data.l[0]);
        s.named = m.window == s.proxy ? s.proxy : s.target;
        s.items.reset();
        s.dropped = false;
        s.type = best_drop_type(atom_names(s.display, offered_atoms(s.display, m, s.type_list)));
        if (!s.type) {
            s.items = std::vector<std::string>{};
            return;
        }
        // The data is asked for at once, so the source hears whether it is usable while it drags.
        XConvertSelection(s.display, s.selection, XInternAtom(s.display, s.type->c_str(), False), s.prop,
                          s.proxy, CurrentTime);
        XFlush(s.display);
    } else if (m.message_type == s.position && from_source) {
        reply_status();
    } else if (m.message_type == s.leave && from_source) {
        s.source = 0;
        s.items.reset();
        drag_over_ = false;
        if (wake_) wake_();
    } else if (m.message_type == s.drop && from_source) {
        s.dropped = true;
        // If the data is not there yet, run calls finish when the selection answer arrives.
        if (s.items) finish();
    }
}

void XdndDropTarget::run() {
    platform::set_thread_name("drop target");
    State& s = *state_;
    const int xfd = ConnectionNumber(s.display);
    while (!stop_) {
        // Events may already sit in Xlib's queue, where poll on the socket would not see them, so
        // the thread sleeps only when that queue is empty.
        if (XPending(s.display) == 0) {
            pollfd fds[2] = {{xfd, POLLIN, 0}, {s.wake_pipe[0], POLLIN, 0}};
            ::poll(fds, 2, 1000);
            if (stop_) break;
            if (XPending(s.display) == 0) continue;
        }
        XEvent e;
        XNextEvent(s.display, &e);
        if (e.type == SelectionNotify && e.xselection.requestor == s.proxy) {
            if (e.xselection.property == None) {
                // The source could not convert the data; an empty list makes the replies below
                // refuse it.
                s.items = std::vector<std::string>{};
            } else {
                read_data();
            }
            if (s.source) reply_status();
            if (s.dropped) finish();
        } else if (e.type == ClientMessage) {
            on_message(&e.xclient);
        }
    }
}

}  // namespace kzo::ui
