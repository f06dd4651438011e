/*
 * Runs the crash window's background work on one thread and checks whether a freeze lies with the
 * OpenGL driver. The worker publishes the report, may fetch symbols and publish a rewritten one,
 * searches for a known issue, then sleeps until a fetch is asked for or the window stops it.
 * Window and worker share a ReportWork, whose progress and stop flag are touched only under
 * progress.lock; the window sets flags there and wakes the worker. Downloads and searches run with
 * the lock released. `repaint` is often called with the lock held, so it must not take that lock
 * itself.
 */
#include "crash/monitor/report_worker.hpp"

#include <cstdlib>

#include "crash/monitor/symbol_fetch.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_crash::report";
// The symbol step speaks for the crash window it serves.
constexpr std::string_view kWindowTarget = "kzo_app::crashui";

std::string file_name(std::string_view module) {
    return fs::path(module).filename().string();
}

bool gl_stall_test_mode() {
    return platform::test_hook_is("KZO_TEST_GL_STALL", "1");
}

// The frozen window thread of the dump, else the first thread when the freeze said it was the main one.
const DumpThread* frozen_thread(const CrashReport& r) {
    // A thread is returned only when both the analysis and the freeze are present;
    // graphics_driver_stall relies on this when it reads them without a test of its own.
    if (!r.analysis || !r.snapshot.freeze) return nullptr;
    for (const DumpThread& t : r.analysis->threads)
        if (static_cast<std::uint32_t>(t.id) == r.snapshot.freeze->ui_thread) return &t;
    if (r.snapshot.freeze->main && !r.analysis->threads.empty()) return &r.analysis->threads.front();
    return nullptr;
}

// The first driver module, innermost first, before the program's own; none when the program comes first.
std::optional<std::string> culprit(const DumpThread& t, std::string_view own) {
    // Frames without a module and libraries that are no driver are passed over. For libc.so.6,
    // libgallium.so, then the program, the answer is libgallium.so; with the program ahead of the
    // driver, the driver is not blamed. An empty `own` never ends the walk.
    for (const StackFrame& f : t.frames) {
        const std::string name = file_name(f.module);
        if (name.empty()) continue;
        if (!own.empty() && name == own)
            return gl_stall_test_mode() ? std::optional<std::string>("KZO_TEST_GL_STALL") : std::nullopt;
        if (is_opengl_driver(name)) return name;
    }
    return std::nullopt;
}

void put_report(ReportWork& work, CrashReport report, const fs::path& data_folder) {
    // Worked out before the lock is taken, and before the report is moved away in the lines below.
    const bool worth = symbols_worth_fetching(report, data_folder);
    std::lock_guard lock(work.progress.lock);
    work.progress.value.report = std::move(report);
    work.progress.value.worth_fetching = worth;
    // The search follows by itself: the window tells it is coming rather than offering to ask for it.
    if (!work.progress.value.searched) work.progress.value.searching = true;
}

void search(ReportWork& work, const ReportWorkerInput& in, const std::function<void()>& repaint) {
    std::string signature;
    {
        // The signature is copied out under the lock so that the search can run without it and the
        // window can go on reading the progress. put_report must have run first, since the report
        // is read here without a test.
        std::lock_guard lock(work.progress.lock);
        if (work.stop) return;  // the window closed meanwhile
        work.progress.value.searching = true;
        signature = work.progress.value.report->signature;
        repaint();
    }
    std::optional<Found> found = search_issues_now(in.place, signature);
    std::lock_guard lock(work.progress.lock);
    work.progress.value.searching = false;
    work.progress.value.searched = true;
    work.progress.value.found = std::move(found);
    repaint();
}

void fetch(ReportWork& work, const ReportWorkerInput& in, const CrashReport& first,
           const std::function<void()>& repaint) {
    const std::string version = first.snapshot.session ? first.snapshot.session->version : "";
    auto progress = [&](std::uint64_t done, std::optional<std::uint64_t> size) {
        // This callback takes the lock, so fetch must be entered with the lock free; a std::mutex
        // can't be locked twice by one thread.
        std::lock_guard lock(work.progress.lock);
        ReportProgress& p = work.progress.value;
        p.symbols = size ? SymbolState::KnownTotal : SymbolState::UnknownTotal;
        p.symbols_done = done;
        p.symbols_total = size.value_or(0);
        repaint();
    };
    std::optional<std::string> error =
        fetch_symbols_now(in.download, in.data_folder, version, in.place, progress);
    std::optional<CrashReport> again;
    if (error) {
        log::warn(kWindowTarget, "crash report: symbols not fetched: " + *error);
    } else {
        // The driver check runs again on the rewritten report, so the recorder can hear of the
        // same freeze twice.
        again = rewrite_report_with_symbols(first, in.data_folder);
        (void)graphics_driver_stall(*again, in.record_failure);
    }
    // Comes before the lock below because put_report takes the same lock. After a failed fetch
    // `again` is empty and the earlier report stays in place.
    if (again) put_report(work, std::move(*again), in.data_folder);
    std::lock_guard lock(work.progress.lock);
    ReportProgress& p = work.progress.value;
    p.symbols = SymbolState::Idle;
    p.fetched = true;
    p.symbols_error = error;
    // put_report has just worked this flag out anew; a successful fetch overrules it. After a
    // failure the flag stays, but `fetched` makes ask_symbol_fetch turn down another try.
    if (!error) p.worth_fetching = false;
    repaint();
}

// Right after the first report, by itself, when the release's symbols could name more of it.
bool fetch_at_once(ReportWork& work, const ReportWorkerInput& in) {
    if (!symbol_fetch_may_reach(in.place)) return false;
    std::lock_guard lock(work.progress.lock);
    ReportProgress& p = work.progress.value;
    // Tested and set under one lock, so the user's ask and the automatic fetch can't both start a
    // download. If the user asked first, this gives way and the worker's loop serves that ask
    // after the search.
    if (!p.worth_fetching || p.fetch_asked) return false;
    p.fetch_asked = true;
    p.symbols = SymbolState::UnknownTotal;
    p.symbols_done = 0;
    p.symbols_total = 0;
    return true;
}

}  // namespace

bool is_opengl_driver(std::string_view m) {
    // The tests on the beginning need a bare file name: "libGLX_nvidia.so.0" matches, the same
    // name behind a folder does not.
    return m.ends_with("_dri.so") || m.starts_with("libgallium") || m.starts_with("libGLX_nvidia") ||
           m.starts_with("libnvidia-glcore");
}

bool graphics_driver_stall(const CrashReport& r, const RendererFailureRecorder& record) {
    const std::string drawn = r.snapshot.session ? r.snapshot.session->renderer : "";
    // A crash inside a driver has no rule of its own here: only a freeze is the renderer's fault.
    if (!drawn.starts_with("OpenGL") || r.kind != ReportKind::Freeze) return false;
    // The session tells "{renderer} on {adapter} — {why}": the failure belongs to the renderer.
    constexpr std::string_view kMesa = "OpenGL (Mesa's llvmpipe)";
    // Whatever adapter or reason follows, the failure is filed under one of two names: "OpenGL on
    // X" becomes "OpenGL", while a text that begins with the Mesa name keeps just that name.
    const std::string renderer(drawn.starts_with(kMesa) ? kMesa : std::string_view("OpenGL"));
    const DumpThread* t = frozen_thread(r);
    if (!t) return false;
    const std::string own = r.analysis->modules.empty() ? "" : file_name(r.analysis->modules.front().name);
    std::optional<std::string> module = culprit(*t, own);
    if (!module) return false;
    const std::string reason = "the window froze for " + std::to_string(r.snapshot.freeze->seconds) +
                               " s inside " + *module + " as " + renderer + " drew";
    log::warn(kTarget, renderer + " can't draw KZO here: " + reason + "; passed over from the next start");
    if (record) record(renderer, reason);
    return true;
}

void ask_issue_search(ReportWork& work) {
    {
        std::lock_guard lock(work.progress.lock);
        if (work.progress.value.searched || work.progress.value.searching) return;
        work.progress.value.search_asked = true;
        work.progress.value.searching = true;
    }
    work.wake.notify_all();
}

void ask_symbol_fetch(ReportWork& work) {
    {
        // The flag stays set, so an ask made during the search is not lost: the worker finds it
        // when it reaches its wait. The status line shows a fetch with an unknown total from this
        // moment on.
        std::lock_guard lock(work.progress.lock);
        ReportProgress& p = work.progress.value;
        if (p.fetched || p.fetch_asked) return;
        p.fetch_asked = true;
        p.symbols = SymbolState::UnknownTotal;
    }
    work.wake.notify_all();
}

void stop_report_work(ReportWork& work) {
    {
        // Set under the lock, so the worker can't test the flag, miss the wake-up and then sleep
        // on. A download or search already running is not interrupted from here, so `repaint` must
        // stay callable until the thread ends.
        std::lock_guard lock(work.progress.lock);
        work.stop = true;
    }
    work.wake.notify_all();
}

void crash_report_worker(ReportWorkerInput in, std::shared_ptr<ReportWork> work,
                         std::function<void()> repaint) {
    (void)graphics_driver_stall(in.report, in.record_failure);
    put_report(*work, in.report, in.data_folder);
    repaint();
    // fetch_asked is never cleared, so this local flag is what keeps the loop from fetching again
    // and again.
    bool fetched = false;
    if (fetch_at_once(*work, in)) {
        fetched = true;
        fetch(*work, in, in.report, repaint);
    }
    // Then the known issue, by itself, for the report as it now stands, whatever the symbols gave.
    search(*work, in, repaint);
    for (;;) {
        std::unique_lock lock(work->progress.lock);
        const ReportProgress& p = work->progress.value;
        work->wake.wait(lock, [&] { return work->stop || (p.fetch_asked && !fetched); });
        if (work->stop) return;
        // Copied while the lock is held: `p` refers to shared state and must not be read after the
        // unlock, which fetch needs because it locks for itself.
        const CrashReport report = *p.report;
        lock.unlock();
        fetched = true;
        fetch(*work, in, report, repaint);
    }
}

}  // namespace kzo::crash
