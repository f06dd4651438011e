#pragma once
// Font loading and the "fonts" worker. Before the main window's first frame a font set is built at once on
// the window thread; after it (worker mode) every set and every fallback face file is a job on one worker
// thread, started by the first job and kept until the window ends. Jobs are keyed ("fonts {generation}",
// "face {path}", "system U+{code} {monospace}" for fontconfig's look-up) and a key already pending is not
// queued again. The worker runs jobs in batches (each job
// waits at most 40 ms for the next), installs a finished set only when no newer one was asked for since,
// and after each batch makes the toolkit lay out and draw all text anew and repaint.
//
// Locks, each held for its own short step and never two at once: the last load record, the pending keys,
// the worker slot.
//
// The worker is the window's: `stop_fonts_worker` (the window's end) lets it finish the jobs queued and
// joins it; a later job starts a new one. The process's end stops it too, before the statics its jobs read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui::fonts {

// The target of the fonts' log lines: one of the program's, which the log keeps from INFO up.
inline constexpr std::string_view kFontsLog = "kzo_ui::text";

// Rebuilds the interface font set unless the language moved within its script group with the same
// all-scripts switch; in worker mode the set is built by the worker, else now. Window thread.
void load_fonts(Context& ctx, bool all_scripts);
// After the user picks or drops a font file: forgets the recorded language, then loads with the recorded
// switch (a set is always built) and asks for a repaint.
void reload_fonts(Context& ctx);

// The main window's first frame: from now on sets and faces are jobs; `handle` is repainted after each
// batch.
void enter_fonts_worker_mode(ContextHandle handle);
bool fonts_worker_mode();
void stop_fonts_worker();
// A "fonts" thread of ours is running.
bool fonts_worker_running();

// Queues a job unless its key is pending, or once found no thread to run on; false when it was not queued.
bool queue_font_job(std::string key, std::function<void()> task);

// Start-up: registers the system font providers with the context and installs the first set.
void start_interface_fonts(Context& ctx);

// For tests. The set builder (empty: build_font_definitions), the thread start (false: it failed; empty:
// std::thread), waiting until no job is pending, and back to the state at start.
void set_font_set_builder(
    std::function<FontDefinitions(std::string_view language, bool all_scripts)> builder);
void set_fonts_thread_starter(std::function<bool(std::function<void()>)> starter);
bool wait_fonts_idle(std::chrono::milliseconds timeout);
void reset_fonts_for_tests();

}  // namespace kzo::ui::fonts
