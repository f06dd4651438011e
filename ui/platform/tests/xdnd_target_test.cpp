// The drop target under Xvfb against a small XDND source of our own: two links holding "%20" arrive as
// they were dragged, files from a uri-list arrive as paths, text without an address is refused while it is
// dragged; and the uri-list reader over odd and hostile data.

#include "ui/platform/xdnd_target.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "testing/eventually.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/x11_messages.hpp"

// Last: Xlib's macros (None, Bool) would break what comes after them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kzo::ui {
namespace {

using namespace std::chrono_literals;

TEST(DroppedItems, UriListsKeepAddressesAsDraggedAndGiveFilesAsPaths) {
    const std::string list =
        "# a comment\r\nhttps://example.test/a%20b.zip\r\nfile:///home/u/My%20List.txt\r\n"
        "file://localhost/tmp/x.torrent\r\nfile://otherhost/etc/passwd\r\nmailto:x@y\r\n"
        "  ftp://example.test/c  \r\nfile:///nul%00byte\r\n\r\n";
    EXPECT_EQ(dropped_items("text/uri-list", list),
              (std::vector<std::string>{"https://example.test/a%20b.zip", "/home/u/My List.txt",
                                        "/tmp/x.torrent", "ftp://example.test/c"}));
    EXPECT_EQ(dropped_items("UTF8_STRING", "see https://a.test/x and magnet:?xt=1, or just words"),
              (std::vector<std::string>{"https://a.test/x", "magnet:?xt=1,"}));
    EXPECT_TRUE(dropped_items("text/plain", "just some words").empty());
    // Firefox's form: UTF-16, address and title on alternate lines.
    std::string moz;
    for (const char c : std::string("https://a.test/p%20q\nA title https://not.this/\nhttps://b.test/\nB")) {
        moz += c;
        moz += '\0';
    }
    EXPECT_EQ(dropped_items("text/x-moz-url", moz),
              (std::vector<std::string>{"https://a.test/p%20q", "https://b.test/"}));
    EXPECT_EQ(best_drop_type({"text/plain", "text/uri-list"}), "text/uri-list");
    EXPECT_EQ(best_drop_type({"image/png"}), std::nullopt);
}

TEST(DroppedItems, ThousandsOfLinksAndFuzzedListsNeverBreakTheReader) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "https://example.test/" + std::to_string(i) + "\r\n";
    EXPECT_EQ(dropped_items("text/uri-list", many).size(), 5000u);
    std::mt19937 rng(42);
    static constexpr char kBytes[] = "\r\n\0%#:/ \xff\xc3\xe2\x80\xae";  // a NUL among them
    const std::string alphabet = std::string(kBytes, sizeof kBytes - 1) + "file:http";
    for (int round = 0; round < 3000; ++round) {
        std::string data = "file:///a%20b\r\nhttps://x.test/\r\n";
        for (int e = 0; e < 10; ++e) {
            const std::size_t at = rng() % (data.size() + 1);
            if (rng() % 3 == 0) {
                data.insert(at, std::string(rng() % 3000, 'x'));
            } else {
                data.insert(at, 1, alphabet[rng() % alphabet.size()]);
            }
        }
        for (const char* type : {"text/uri-list", "text/x-moz-url", "UTF8_STRING"}) {
            for (const auto& item : dropped_items(type, data)) {
                EXPECT_FALSE(item.empty());
                EXPECT_EQ(item.find('\0'), std::string::npos);
                EXPECT_EQ(item.find('\n'), std::string::npos);
            }
        }
    }
}

// A drag source speaking XDND 5 on a connection of its own.
class Source {
  public:
    explicit Source(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(d_, window_, PropertyChangeMask);
    }
    ~Source() {
        XDestroyWindow(d_, window_);
        XCloseDisplay(d_);
    }
    Display* display() const { return d_; }
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

    struct Result {
        bool accepted = false;  // the last status said so
        bool finished = false, finished_ok = false;
    };
    // How the source names the target in its messages, and which answers it takes: the window itself, or
    // (as browsers built on Chromium and GTK do) the proxy that the window's XdndProxy gives, with the whole
    // list of its types in XdndTypeList.
    enum class Naming { Target, Proxy };
    // Enters `target`, moves over it, drops when `drop` is set, and serves the data of `type`.
    Result drag(::Window target, const std::string& type, const std::string& data, bool drop,
                Naming naming = Naming::Target) {
        const ::Window to = proxy_of(target);
        const ::Window named = naming == Naming::Proxy ? to : target;
        asked_ = false;
        XSetSelectionOwner(d_, atom("XdndSelection"), window_, CurrentTime);
        if (naming == Naming::Proxy) {
            const std::array<Atom, 5> types{atom("chromium/x-renderer-taint"), atom("text/x-moz-url"),
                                            atom("_NETSCAPE_URL"), atom(type.c_str()), atom("UTF8_STRING")};
            XChangeProperty(d_, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types.data()), types.size());
            send(to, named, "XdndEnter", {static_cast<long>(window_), (5L << 24) | 1, 0, 0, 0});
        } else {
            send(to, named, "XdndEnter",
                 {static_cast<long>(window_), 5L << 24, static_cast<long>(atom(type.c_str())), 0, 0});
        }
        Result r;
        const auto until = std::chrono::steady_clock::now() + 5s;
        bool status_seen = false, dropped = false;
        while (std::chrono::steady_clock::now() < until && !r.finished) {
            if (!status_seen)
                send(to, named, "XdndPosition",
                     {static_cast<long>(window_), 0, (5 << 16) | 5, CurrentTime,
                      static_cast<long>(atom("XdndActionCopy"))});
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == SelectionRequest) serve(e.xselectionrequest, type, data);
                // An answer that names another window is late news of another drag: not for us.
                const bool ours =
                    e.type == ClientMessage && static_cast<::Window>(e.xclient.data.l[0]) == named;
                if (ours && e.xclient.message_type == atom("XdndStatus")) {
                    r.accepted = (e.xclient.data.l[1] & 1) != 0;
                    // The answer that counts follows the data: an acceptance, or a refusal given a while
                    // after the target had the data.
                    status_seen =
                        asked_ && (r.accepted || std::chrono::steady_clock::now() - asked_at_ > 300ms);
                }
                if (ours && e.xclient.message_type == atom("XdndFinished")) {
                    r.finished = true;
                    r.finished_ok = (e.xclient.data.l[1] & 1) != 0;
                }
            }
            if (status_seen && !dropped) {
                if (!drop) {
                    send(to, named, "XdndLeave", {static_cast<long>(window_), 0, 0, 0, 0});
                    return r;
                }
                send(to, named, "XdndDrop", {static_cast<long>(window_), 0, CurrentTime, 0, 0});
                dropped = true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return r;
    }

  private:
    ::Window proxy_of(::Window target) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window proxy = target;
        if (XGetWindowProperty(d_, target, atom("XdndProxy"), 0, 1, False, XA_WINDOW, &type, &format, &n,
                               &after, &data) == Success &&
            data && n == 1) {
            proxy = *reinterpret_cast<::Window*>(data);
        }
        if (data) XFree(data);
        return proxy;
    }
    void send(::Window to, ::Window target, const char* type, std::array<long, 5> l) {
        x11::send_client_message(d_, to, target, atom(type), l);
        XFlush(d_);
    }
    void serve(const XSelectionRequestEvent& req, const std::string& type, const std::string& data) {
        asked_ = true;
        asked_at_ = std::chrono::steady_clock::now();
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = req.requestor;
        reply.xselection.selection = req.selection;
        reply.xselection.target = req.target;
        reply.xselection.time = req.time;
        reply.xselection.property = None;
        if (req.target == atom(type.c_str())) {
            XChangeProperty(d_, req.requestor, req.property, req.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size()));
            reply.xselection.property = req.property;
        }
        XSendEvent(d_, req.requestor, False, NoEventMask, &reply);
        XFlush(d_);
    }

    Display* d_;
    ::Window window_;
    bool asked_ = false;
    std::chrono::steady_clock::time_point asked_at_;
};

TEST(XdndDropTarget, LinksArriveAsDraggedAndTextWithoutAddressesIsRefused) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto xvfb = testing::XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(xvfb) << xvfb.error();
    Display* own = XOpenDisplay(xvfb->name().c_str());
    const ::Window window = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 200, 200, 0, 0, 0);
    XMapWindow(own, window);
    XFlush(own);
    std::atomic<int> wakes{0};
    auto target = XdndDropTarget::start(
        window, [&] { ++wakes; }, xvfb->name().c_str());
    ASSERT_TRUE(target);

    Source source(xvfb->name());
    const auto links =
        source.drag(window, "text/uri-list",
                    "https://example.test/a%20b.zip\r\nhttps://example.test/c%20d.iso\r\n", true);
    EXPECT_TRUE(links.accepted);
    EXPECT_TRUE(links.finished_ok);
    std::vector<std::string> got;
    ASSERT_TRUE(kzo::testing::eventually([&] {
        for (auto& item : target->take_dropped()) got.push_back(std::move(item));
        return got.size() >= 2;
    }));
    EXPECT_EQ(got,
              (std::vector<std::string>{"https://example.test/a%20b.zip", "https://example.test/c%20d.iso"}));
    EXPECT_GT(wakes.load(), 0);
    EXPECT_FALSE(target->drag_over());

    const auto words = source.drag(window, "UTF8_STRING", "nothing to fetch here", true);
    EXPECT_FALSE(words.accepted);
    EXPECT_FALSE(words.finished_ok);
    EXPECT_TRUE(target->take_dropped().empty());

    // A source that names the proxy it found hears answers that name it too, and its links arrive.
    for (const auto naming : {Source::Naming::Proxy, Source::Naming::Target}) {
        SCOPED_TRACE(naming == Source::Naming::Proxy ? "the proxy named" : "the window named");
        const auto one = source.drag(window, "text/uri-list", "https://example.test/one\r\n", true, naming);
        EXPECT_TRUE(one.accepted);
        EXPECT_TRUE(one.finished_ok);
        std::vector<std::string> arrived;
        EXPECT_TRUE(kzo::testing::eventually([&] {
            for (auto& item : target->take_dropped()) arrived.push_back(std::move(item));
            return !arrived.empty();
        }));
        EXPECT_EQ(arrived, std::vector<std::string>{"https://example.test/one"});
    }

    // A drag that stays over the window lights it; leaving puts the light out.
    const auto hover = source.drag(window, "text/uri-list", "file:///tmp/list%201.txt\r\n", false);
    EXPECT_TRUE(hover.accepted);
    EXPECT_TRUE(kzo::testing::eventually([&] { return !target->drag_over(); }));
    target.reset();
    XDestroyWindow(own, window);
    XCloseDisplay(own);
}

}  // namespace
}  // namespace kzo::ui
