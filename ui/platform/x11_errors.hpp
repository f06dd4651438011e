#pragma once
// Xlib's default error handler ends the process on any X error: a window that went meanwhile, or an atom
// a hostile selection owner made up. Calls that can meet such errors run under QuietErrors, which swaps
// in a handler that ignores them (the handler is process-wide, so one swap at a time).

#include <X11/Xlib.h>

#include <mutex>
#include <vector>

namespace kzo::ui::x11 {

class QuietErrors {
  public:
    explicit QuietErrors(Display* d) : display_(d) { previous_ = XSetErrorHandler(ignore); }
    ~QuietErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

  private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    static std::mutex& mutex() {
        // Process-wide: Xlib's error handler is the process's.
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> lock_{mutex()};
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

// Between those swaps the program's own handler stands: another client (a window manager, a tool) may
// destroy one of our windows at any time, so an error is logged and the program goes on. The window a
// BadWindow names is kept for `take_gone_windows`. GLFW 3.3 puts Xlib's handler back after some of its
// calls, so the platform installs this one again before it waits and after it makes a window.
void keep_going_on_errors();
// The windows errors named since the last call, each once; `gone_windows_waiting` says whether any are.
std::vector<unsigned long> take_gone_windows();
bool gone_windows_waiting();

}  // namespace kzo::ui::x11
