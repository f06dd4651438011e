/*
 * Decides when a new font set is needed and builds it, either on the calling thread or, in worker
 * mode, on a single "fonts" thread. load_fonts compares the request with the last one and then
 * builds or queues; queue_font_job starts the thread on demand and refuses a key already waiting.
 * The worker gathers jobs into batches, runs them, asks for a repaint and only then releases their
 * keys. Shared state is split over several mutexes, and hooks are copied out under theirs before
 * being called.
 */
#include "ui/theme/fonts/fonts_thread.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/thread.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/text_drawing.hpp"

namespace kzo::ui::fonts {
namespace {

constexpr auto kBatchWait = std::chrono::milliseconds(40);

struct Job {
    std::string key;
    std::function<void()> task;
};

// The jobs' channel: the window thread sends, the "fonts" thread receives.
struct Channel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    bool stopping = false;  // the worker ends once the jobs queued are done
};

struct State {
    // Held through the whole of load_fonts, so two loads can't interleave their comparison and
    // their record.
    std::mutex record_mutex;
    std::optional<std::string> language;  // of the last load; none before it and after a forced reload
    bool all_scripts = false;

    std::mutex keys_mutex;
    std::condition_variable keys_empty;
    std::set<std::string> pending;
    std::set<std::string> dropped;  // found no thread to run on: never queued again in this process

    std::mutex slot_mutex;
    // Null while no worker takes jobs; filled only after a thread has started.
    std::shared_ptr<Channel> slot;

    // The number of the latest load queued in worker mode; a finished set with a lower number is
    // thrown away.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> worker_mode{false};
    std::mutex hooks_mutex;
    std::optional<ContextHandle> registered;
    std::function<FontDefinitions(std::string_view, bool)> builder;
    std::function<bool(std::function<void()>)> starter;
    bool providers_registered = false;
    platform::OwnedThreads worker;  // the "fonts" thread, joined as the window ends
};

// Kept to the end of the process, so the "fonts" thread never outlives what it reads.
State& state() {
    static auto* s = new State;
    return *s;
}

// The builder is copied so that it runs without hooks_mutex: a build reads files, and the other
// users of the hooks would wait for it.
FontDefinitions build_set(std::string_view language, bool all_scripts) {
    std::function<FontDefinitions(std::string_view, bool)> builder;
    {
        const std::lock_guard lock(state().hooks_mutex);
        builder = state().builder;
    }
    return builder ? builder(language, all_scripts) : build_font_definitions(language, all_scripts);
}

void forget_key(const std::string& key) {
    State& s = state();
    const std::lock_guard lock(s.keys_mutex);
    s.pending.erase(key);
    if (s.pending.empty()) s.keys_empty.notify_all();
}

void after_batch() {
    std::optional<ContextHandle> handle;
    bool providers = false;
    {
        const std::lock_guard lock(state().hooks_mutex);
        handle = state().registered;
        providers = state().providers_registered;
    }
    // Needs both the handle from enter_fonts_worker_mode and the providers from
    // start_interface_fonts; until both are there, a batch ends without a repaint.
    if (!handle || !providers) return;
    handle->mark_fonts_changed();
    handle->request_repaint();
}

void run_batch(std::deque<Job>& batch) {
    for (auto& job : batch) {
        try {
            // Caught job by job, so one failure stops neither the rest of the batch nor the
            // thread. The key is released all the same and may be queued again.
            job.task();
        } catch (...) {
            log::warn(kFontsLog, "fonts: reading " + job.key + " failed");
        }
    }
    // The repaint is asked for before the keys go, so whoever waits for the worker to be idle finds it asked.
    after_batch();
    for (const auto& job : batch) forget_key(job.key);
    batch.clear();
}

void worker(std::shared_ptr<Channel> channel) {
    platform::set_thread_name("fonts");
    for (;;) {
        std::deque<Job> batch;
        std::unique_lock lock(channel->mutex);
        channel->ready.wait(lock, [&] { return !channel->jobs.empty() || channel->stopping; });
        // Having no jobs here means `stopping` is set, so jobs queued before the stop are still
        // run.
        if (channel->jobs.empty()) return;
        // Each arrival starts the wait afresh: jobs sent at 0, 30 and 60 ms form one batch, which
        // runs at about 100 ms. The lock is free during the wait, so senders can get in.
        do {
            while (!channel->jobs.empty()) {
                batch.push_back(std::move(channel->jobs.front()));
                channel->jobs.pop_front();
            }
        } while (channel->ready.wait_for(lock, kBatchWait, [&] { return !channel->jobs.empty(); }));
        // Released before the jobs run, or senders would block while files are read.
        lock.unlock();
        run_batch(batch);
    }
}

// The process's end joins the worker before the statics its jobs read go: made at the first start, after the
// script table (touched first), it is destroyed before that table and whatever else was made earlier.
struct JoinAtExit {
    JoinAtExit() { (void)script_font_table(); }
    ~JoinAtExit() { stop_fonts_worker(); }
};

// The error when the thread could not be started.
std::optional<std::string> start_worker(const std::shared_ptr<Channel>& channel) {
    static const JoinAtExit join_at_exit;
    std::function<bool(std::function<void()>)> starter;
    {
        const std::lock_guard lock(state().hooks_mutex);
        starter = state().starter;
    }
    // The thread holds its own share of the channel, which therefore lives on after
    // stop_fonts_worker empties the slot.
    std::function<void()> body = [channel] { worker(channel); };
    if (starter) {
        // A thread made by this hook is not in state().worker, so join_all and
        // fonts_worker_running don't cover it.
        if (starter(std::move(body))) return std::nullopt;
        return std::string("the system refused a new thread");
    }
    if (auto started = state().worker.start("fonts", std::move(body)); !started)
        return platform::thread_start_failure_text(started.error());
    return std::nullopt;
}

void install_set(const ContextHandle& handle, FontDefinitions defs) {
    handle.set_fonts(std::move(defs));
}

}  // namespace

bool queue_font_job(std::string key, std::function<void()> task) {
    State& s = state();
    {
        const std::lock_guard lock(s.keys_mutex);
        // Claims the key in the same step as the test, so of two callers with one key only the
        // first goes on. A dropped key fails before it is added to `pending`.
        if (s.dropped.contains(key) || !s.pending.insert(key).second) return false;
    }
    // Held from the check to the push: two callers can't start two workers, and stop_fonts_worker
    // can't take the channel away in between.
    const std::lock_guard lock(s.slot_mutex);
    if (!s.slot) {
        auto channel = std::make_shared<Channel>();
        if (auto error = start_worker(channel)) {
            log::warn(kFontsLog, "fonts: no thread to read them on: " + *error);
            {
                const std::lock_guard keys(s.keys_mutex);
                // Marked as dropped before it leaves `pending`, so there is no moment when the
                // same key could be queued again. The slot stays null, and another key will try
                // for a thread anew.
                s.dropped.insert(key);
            }
            forget_key(key);
            return false;
        }
        s.slot = channel;
    }
    {
        const std::lock_guard channel_lock(s.slot->mutex);
        s.slot->jobs.push_back(Job{std::move(key), std::move(task)});
    }
    s.slot->ready.notify_one();
    return true;
}

void load_fonts(Context& ctx, bool all_scripts) {
    install_text_drawing(ctx);
    State& s = state();
    const std::string language(i18n::active_language_code());
    const std::lock_guard lock(s.record_mutex);
    // Compares the script rows rather than the codes: going from "en" to "fr" (no rows) or from
    // "hi" to "mr" (the same row) needs no new set, and only the language is recorded.
    if (s.language && s.all_scripts == all_scripts &&
        script_rows_for_language(*s.language, all_scripts) ==
            script_rows_for_language(language, all_scripts)) {
        s.language = language;
        return;
    }
    if (s.worker_mode.load()) {
        const std::uint64_t n = s.generation.fetch_add(1) + 1;
        auto task = [handle = ctx.handle(), language, all_scripts, n] {
            auto defs = build_set(language, all_scripts);
            // Checked after the build: if load 2 was queued while load 1 was being built, set 1 is
            // dropped and can't replace the newer one.
            if (state().generation.load() == n) install_set(handle, std::move(defs));
        };
        queue_font_job("fonts " + std::to_string(n), std::move(task));
    } else {
        install_set(ctx.handle(), build_set(language, all_scripts));
    }
    s.language = language;
    s.all_scripts = all_scripts;
}

void reload_fonts(Context& ctx) {
    bool all_scripts = false;
    {
        const std::lock_guard lock(state().record_mutex);
        // With no language on record the comparison in load_fonts fails, which forces a build. The
        // lock must be released before that call, as load_fonts takes the same mutex.
        state().language.reset();
        all_scripts = state().all_scripts;
    }
    load_fonts(ctx, all_scripts);
    ctx.request_repaint();
}

void enter_fonts_worker_mode(ContextHandle handle) {
    {
        const std::lock_guard lock(state().hooks_mutex);
        // Stored before the mode is switched on, so jobs queued because of the mode find a window
        // to repaint.
        state().registered = std::move(handle);
    }
    state().worker_mode.store(true);
}

void stop_fonts_worker() {
    std::shared_ptr<Channel> channel;
    {
        const std::lock_guard lock(state().slot_mutex);
        // Emptying the slot means a later job starts a new channel and thread instead of joining
        // one that is ending.
        channel = std::exchange(state().slot, nullptr);
    }
    if (channel) {
        {
            const std::lock_guard lock(channel->mutex);
            // Set under the channel's mutex, so the worker can't miss it between testing the
            // condition and going to sleep.
            channel->stopping = true;
        }
        channel->ready.notify_all();
    }
    state().worker.join_all();
}

bool fonts_worker_running() {
    return state().worker.running() > 0;
}

bool fonts_worker_mode() {
    return state().worker_mode.load();
}

void start_interface_fonts(Context& ctx) {
    // The providers are added before the first load, which takes only the active language's
    // scripts.
    for (const auto& provider : system_font_providers()) ctx.fonts().add_fallback_provider(provider);
    {
        const std::lock_guard lock(state().hooks_mutex);
        state().providers_registered = true;
    }
    load_fonts(ctx, false);
}

void set_font_set_builder(std::function<FontDefinitions(std::string_view, bool)> builder) {
    const std::lock_guard lock(state().hooks_mutex);
    state().builder = std::move(builder);
}

void set_fonts_thread_starter(std::function<bool(std::function<void()>)> starter) {
    const std::lock_guard lock(state().hooks_mutex);
    state().starter = std::move(starter);
}

// True once no key is pending, false if the time runs out first. It watches keys, not the thread,
// which may still be alive and waiting for jobs.
bool wait_fonts_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state().keys_mutex);
    return state().keys_empty.wait_for(lock, timeout, [] { return state().pending.empty(); });
}

void reset_fonts_for_tests() {
    (void)wait_fonts_idle(std::chrono::seconds(10));
    // `generation` is not reset, so later loads go on with fresh numbers and keys.
    State& s = state();
    {
        const std::lock_guard lock(s.record_mutex);
        s.language.reset();
        s.all_scripts = false;
    }
    {
        const std::lock_guard lock(s.hooks_mutex);
        s.registered.reset();
        s.builder = {};
        s.starter = {};
        s.providers_registered = false;
    }
    {
        const std::lock_guard lock(s.keys_mutex);
        s.dropped.clear();
    }
    s.worker_mode.store(false);
    // The worker ends as at the window's end; the next job starts another.
    stop_fonts_worker();
}

}  // namespace kzo::ui::fonts
