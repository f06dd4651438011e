#pragma once
// Drops on a window, read on an X connection of our own. The window system's drop support of the toolkit
// hands over only decoded file lists, so the window's XdndProxy points at a hidden window of ours that
// speaks XDND 5 itself: it offers text/uri-list, text/x-moz-url and text, keeps addresses as they were
// dragged (percent escapes and all), turns file: items into paths, tells the source whether the drag
// carries anything usable (refusing what does not) and keeps a drag-over flag for the highlight. Its
// thread never touches the application: it queues the dropped items and asks for a repaint.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kzo::ui {

// The items of dragged data of one type: addresses as written, file: items as local paths, text cut at
// white space into its http, https, ftp, ftps and magnet pieces. `type` is the data's type name.
std::vector<std::string> dropped_items(std::string_view type, std::string_view data);
// The type of those we read that is best among the offered ones, or none.
std::optional<std::string> best_drop_type(const std::vector<std::string>& offered);

class XdndDropTarget {
  public:
    // Opens the display (none: $DISPLAY), makes the proxy window and points `window`'s XdndProxy at it.
    // None when there is no display or the window is not there.
    static std::unique_ptr<XdndDropTarget> start(unsigned long window, std::function<void()> wake,
                                                 const char* display = nullptr);
    ~XdndDropTarget();
    XdndDropTarget(const XdndDropTarget&) = delete;
    XdndDropTarget& operator=(const XdndDropTarget&) = delete;

    // The items dropped since the last call, in the order they came.
    std::vector<std::string> take_dropped();
    bool drag_over() const { return drag_over_; }
    // While set, every drag carries nothing (the program's own drag out of its windows).
    void set_refuse_all(bool refuse) { refuse_all_ = refuse; }

  private:
    struct State;
    XdndDropTarget() = default;
    void run();
    // The steps of one drag, on the thread; `message` is the XClientMessageEvent.
    void on_message(const void* message);
    bool accepts() const;
    void reply_status();
    void finish();
    void read_data();

    std::unique_ptr<State> state_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, drag_over_{false}, refuse_all_{false};
    std::mutex mutex_;
    std::vector<std::string> dropped_;
    std::function<void()> wake_;
};

}  // namespace kzo::ui
