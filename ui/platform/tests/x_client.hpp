#pragma once
// Plain X clients for the window tests, kept apart from them: Xlib's macros (None, True, Status) clash with
// GoogleTest's and the core's names.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kzo::ui::test_x {

// What a pager or wmctrl -c does: ask the window manager to close the window, which then sends the window
// WM_DELETE_WINDOW. False when the display cannot be opened.
bool ask_window_manager_to_close(const std::string& display, unsigned long window);

// What a window manager or a tool may do to any client's window: destroy it from another connection.
// False when the display cannot be opened.
bool destroy_window(const std::string& display, unsigned long window);

// A client that takes the CLIPBOARD selection and then never answers a request for it (no SelectionNotify
// ever), until it goes.
class SilentClipboardOwner {
  public:
    explicit SilentClipboardOwner(const std::string& display);
    ~SilentClipboardOwner();
    bool owns() const { return owns_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    bool owns_ = false;
};

// A client that owns CLIPBOARD and answers TARGETS and UTF8_STRING on a thread of its own: `copy` takes
// the selection anew with a text, and with the password manager's hint among its targets when asked.
class TextClipboardOwner {
  public:
    explicit TextClipboardOwner(const std::string& display);
    ~TextClipboardOwner();
    // True once the selection is ours.
    bool copy(const std::string& text, bool password_hint = false);
    // From now on requests wait unanswered; `answer_held` answers those held so far with `text`, which stays
    // the selection's, and later ones are held again.
    void hold();
    void answer_held(const std::string& text);
    // Requests for the selection seen so far, held or answered.
    std::size_t requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// What a test window says of itself besides its title.
struct WindowTraits {
    unsigned long owner = 0;           // WM_TRANSIENT_FOR
    std::optional<unsigned long> pid;  // _NET_WM_PID
    std::optional<std::string> type;   // _NET_WM_WINDOW_TYPE, by its atom's name
};

// A plain mapped top-level window on a connection of its own, until it goes.
class TestWindow {
  public:
    TestWindow(const std::string& display, const std::string& title, const WindowTraits& traits = {});
    ~TestWindow();
    unsigned long id() const { return id_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    unsigned long id_ = 0;
};

// The window manager's active window, or 0.
unsigned long active_window(const std::string& display);

// A connection of the test's own, for calls that take an X `Display*`; closed when it goes.
class Connection {
  public:
    explicit Connection(const std::string& display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void* display() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The number the next request on `display` (an X `Display*`) will carry: the requests sent between two
// readings.
unsigned long next_request(void* display);

// The window manager's stacking order, bottom to top (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> stacking_order(const std::string& display);

// The pointer's cursor as the server shows it (XFixes): its size, hot spot and a hash of its pixels.
struct CursorLook {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::uint64_t pixels = 0;
    friend bool operator==(const CursorLook&, const CursorLook&) = default;
};
std::optional<CursorLook> pointer_cursor(const std::string& display);
// How the X font cursor `shape` (XC_xterm ...) looks: shown over a window of our own for the moment.
std::optional<CursorLook> font_cursor_look(const std::string& display, unsigned int shape);

// A window's pixels as the server holds them, row by row from the top left, each 0xRRGGBB; none when the
// display or the window cannot be read.
struct WindowPixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    friend bool operator==(const WindowPixels&, const WindowPixels&) = default;
};
WindowPixels window_pixels(const std::string& display, unsigned long window);
// What another client may paint into any window: a black rectangle of w × h px at (x, y) on the server's
// copy of the window's pixels. False when the display cannot be opened.
bool fill_black(const std::string& display, unsigned long window, int x, int y, int w, int h);

enum class DropResult { Finished, NoDisplay, NotAware, NoStatus, Refused, NotFinished };
// An XDND source offering `uri_list` as text/uri-list: enters `target`, moves to (root_x, root_y), drops,
// hands the list over when asked and waits for XdndFinished, all within `limit`.
DropResult drop_uri_list(const std::string& display, unsigned long target, int root_x, int root_y,
                         const std::string& uri_list, std::chrono::milliseconds limit);

// An XDND target of our own: a mapped window at (x, y) that accepts every position, reads the uri-list when
// a drop comes and answers XdndFinished with XdndActionMove, unless `finishes` is false: a peer that never
// finishes.
class DropTarget {
  public:
    DropTarget(const std::string& display, int x, int y, bool finishes);
    ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;
    unsigned long id() const;
    bool dropped() const;
    std::string received() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kzo::ui::test_x
