#pragma once
// Xlib's default error handler ends the process on any X error: a window that went meanwhile, or an atom
// a hostile selection owner made up. Calls that can meet such errors run under QuietErrors, which swaps
// in a handler that ignores them (the handler is process-wide, so one swap at a time).

#include <X11/Xlib.h>

#include <mutex>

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

}  // namespace kzo::ui::x11
