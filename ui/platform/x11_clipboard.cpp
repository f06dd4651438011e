/*
 * Fetches the clipboard's text over a short-lived X connection, either directly or on a background
 * thread. read_text() asks the selection's owner to convert it into a property on a private
 * window, waits with wait_for() and collects the bytes with take_property(). clipboard_targets()
 * uses the same steps to list the formats on offer. ClipboardReader runs read_clipboard() on its
 * own thread: request() raises a counter, loop() catches up with it, and take() hands over the
 * answer to the latest request only. The mutex guards the counters, the result and the stop flag.
 */
#include "ui/platform/x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"
#include "ui/platform/x11_errors.hpp"

namespace kzo::ui::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Closing the connection also destroys the windows made on it, so the readers below never destroy
// theirs themselves.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// Waits for an event of `type` on `window` until `until`; false when the time runs out.
bool wait_for(Display* d, Window window, int type, Clock::time_point until, XEvent& out) {
    // Events that do not match are taken off the queue and lost. Xlib's queue is emptied before
    // each poll, because poll sees only the socket and not events Xlib has already read. An event
    // already waiting is therefore found even when the time is up.
    for (;;) {
        while (XPending(d) > 0) {
            XNextEvent(d, &out);
            if (out.type == type && out.xany.window == window) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        // One sleep lasts at most 100 ms; the loop then looks at the queue and the clock again.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        (void)poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
}

// The whole property, deleted after reading; none when it is not there.
std::optional<std::pair<Atom, std::string>> take_property(Display* d, Window w, Atom prop) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 2147483644 bytes are asked for at once. Deleting
    // the property matters beyond tidying: in a transfer by pieces it tells the owner to send the
    // next one.
    if (XGetWindowProperty(d, w, prop, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success) {
        return std::nullopt;
    }
    // Frees Xlib's buffer on both ways out below.
    std::unique_ptr<unsigned char, int (*)(void*)> hold(data, XFree);
    if (type == 0) return std::nullopt;
    // Xlib stores 32-bit items as longs, so three atoms take 24 bytes where a long has 8. For
    // formats 8 and 16 the unit is 1 or 2 bytes.
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    return std::pair{type, std::string(reinterpret_cast<const char*>(data), count * unit)};
}

std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    // Latin-1 bytes equal their code points: 0xE9 is U+00E9 and comes out as the two bytes C3 A9.
    for (unsigned char c : s) platform::append_utf8(out, static_cast<char32_t>(c));
    return out;
}

}  // namespace

std::optional<std::string> ClipboardRead::text_or_none() const {
    // For NotRead the text holds the reason for the failure, which must not pass for clipboard
    // contents.
    if (kind != Kind::Text) return std::nullopt;
    return text;
}

namespace {

ClipboardRead read_text(const std::string& display, std::chrono::milliseconds limit) {
    using Kind = ClipboardRead::Kind;
    // One deadline serves both targets and all pieces; the waits share it and do not start afresh.
    const auto until = Clock::now() + limit;
    const ClipboardRead no_answer{Kind::NotRead, "no answer from the clipboard's owner within " +
                                                     std::to_string(limit.count()) + " ms"};
    std::unique_ptr<Display, DisplayCloser> own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr) return {Kind::NotRead, "cannot open the display " + display};
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    if (XGetSelectionOwner(d, clipboard) == 0) return {};
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Atom prop = XInternAtom(d, "KZO_CLIPBOARD", False);
    // A window of this connection only, so no late answer to an earlier read can be taken for this one.
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Needed for the PropertyNotify events of a transfer by pieces. SelectionNotify arrives
    // without being selected.
    XSelectInput(d, w, PropertyChangeMask);
    // UTF-8 is asked for first; plain STRING, which is Latin-1, is tried only when that gave no
    // property.
    for (const Atom target : {utf8, static_cast<Atom>(XA_STRING)}) {
        XConvertSelection(d, clipboard, target, prop, w, CurrentTime);
        XFlush(d);
        XEvent ev{};
        if (!wait_for(d, w, SelectionNotify, until, ev)) return no_answer;
        if (ev.xselection.property == 0) continue;  // refused this target
        auto got = take_property(d, w, prop);
        if (!got) continue;
        std::string bytes;
        // take_property() has just deleted the INCR marker, which starts the transfer.
        if (got->first == incr) {
            // In pieces: each new value of the property is the next piece; an empty one ends it.
            for (;;) {
                if (!wait_for(d, w, PropertyNotify, until, ev)) return no_answer;
                // Our own deletions raise PropertyNotify too, with state PropertyDelete, and are
                // passed over here. The event for the marker itself was already dropped while
                // waiting for SelectionNotify.
                if (ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
                auto piece = take_property(d, w, prop);
                if (!piece || piece->second.empty()) break;
                bytes += piece->second;
            }
        } else {
            bytes = std::move(got->second);
        }
        // Decoded only once the pieces are joined, so a UTF-8 character split between two pieces
        // stays whole.
        return {Kind::Text, target == utf8 ? platform::lossy_utf8(bytes) : latin1_to_utf8(bytes)};
    }
    return {};
}

}  // namespace

ClipboardRead read_clipboard(const std::string& display, std::chrono::milliseconds limit) {
    ClipboardRead read = read_text(display, limit);
    // Only the reason for a failed read is logged, not the clipboard's text.
    if (read.kind == ClipboardRead::Kind::NotRead)
        kzo::log::debug("kzo::clipboard", "clipboard: not read now (" + read.text + ")");
    return read;
}

std::optional<std::string> read_clipboard_text(const std::string& display, std::chrono::milliseconds limit) {
    return read_clipboard(display, limit).text_or_none();
}

std::optional<std::vector<std::string>> clipboard_targets(const std::string& display,
                                                          std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    std::unique_ptr<Display, DisplayCloser> own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr) return std::nullopt;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    if (XGetSelectionOwner(d, clipboard) == 0) return std::nullopt;
    const Atom prop = XInternAtom(d, "KZO_TARGETS", False);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, XInternAtom(d, "TARGETS", False), prop, w, CurrentTime);
    XFlush(d);
    XEvent ev{};
    // A timeout and a refusal both give none here, unlike in read_text(), which tells them apart.
    if (!wait_for(d, w, SelectionNotify, until, ev) || ev.xselection.property == 0) return std::nullopt;
    auto got = take_property(d, w, prop);
    if (!got || got->first != XA_ATOM) return std::nullopt;
    const QuietErrors quiet(d);  // the owner's atoms may be made up
    std::vector<std::string> names;
    const std::size_t count = got->second.size() / sizeof(long);
    // At most 1024 names are looked up, as the length of the list is up to the owner and each
    // lookup may need a round trip.
    for (std::size_t i = 0; i < count && i < 1024; ++i) {
        long atom = 0;
        // The item size matches the long-sized units of take_property(). Copying avoids reading a
        // long through a char pointer.
        std::memcpy(&atom, got->second.data() + i * sizeof(long), sizeof(long));
        char* name = XGetAtomName(d, static_cast<Atom>(atom));
        if (name == nullptr) continue;
        names.emplace_back(name);
        XFree(name);
    }
    return names;
}

// The thread starts in the body, after the members are initialised, so loop() finds them ready. If
// it cannot start, thread_ stays unjoinable and the destructor skips the join.
ClipboardReader::ClipboardReader(std::string display, std::chrono::milliseconds limit,
                                 std::function<void()> on_done, const ThreadStart& start)
    : display_(std::move(display)), limit_(limit), on_done_(std::move(on_done)) {
    std::string error;
    if (start) {
        if (const std::error_code refused = start(thread_, [this] { loop(); })) error = refused.message();
    } else {
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error& e) {
            error = e.code().message();
        }
    }
    // Requests are still taken; none is ever answered.
    if (!error.empty())
        kzo::log::warn("kzo::clipboard", "clipboard: no thread to read it (" + error + "), it is not read");
}

// A read under way is finished, not broken off, so this can block for about the time limit.
// on_done_ may still be called meanwhile; what it uses must outlive this object.
ClipboardReader::~ClipboardReader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wanted_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ClipboardReader::request() {
    {
        std::lock_guard lock(mutex_);
        ++requested_;
        result_.reset();  // an earlier answer is not this request's
    }
    wanted_.notify_all();
}

bool ClipboardReader::pending() const {
    std::lock_guard lock(mutex_);
    // Stays true after the read until take() fetches the result, so an answer not yet collected
    // counts as pending.
    return done_ != requested_ || result_.has_value();
}

bool ClipboardReader::ready() const {
    std::lock_guard lock(mutex_);
    return done_ == requested_ && result_.has_value();
}

std::optional<ClipboardRead> ClipboardReader::take() {
    std::lock_guard lock(mutex_);
    // With request 2 made and only request 1 served there is nothing to take yet. A successful
    // take empties the result, so a second one gives none.
    if (done_ != requested_) return std::nullopt;
    return std::exchange(result_, std::nullopt);
}

void ClipboardReader::loop() {
    platform::set_thread_name("clipboard read");
    std::unique_lock lock(mutex_);
    for (;;) {
        // Counters rather than a flag: three requests made before the thread wakes are served by
        // one read, and one made during a read makes this condition true again at once.
        wanted_.wait(lock, [&] { return stop_ || requested_ != done_; });
        if (stop_) return;
        // Every request up to here is served by this read, which begins after them.
        const std::uint64_t ticket = requested_;
        // Released for the slow read, so request() and pending() do not wait for the clipboard's
        // owner.
        lock.unlock();
        ClipboardRead read = read_clipboard(display_, limit_);
        lock.lock();
        done_ = ticket;
        // If request 2 came while ticket 1 was being read, done_ becomes 1, the outdated text is
        // dropped and the loop reads again. on_done_ is called even then, so a callback may find
        // take() empty.
        if (ticket == requested_) result_ = std::move(read);
        // The callback runs without the lock, so it may call take() or request() itself without a
        // deadlock.
        lock.unlock();
        if (on_done_) on_done_();
        lock.lock();
    }
}

}  // namespace kzo::ui::x11
