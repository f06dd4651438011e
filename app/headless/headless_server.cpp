/*
 * Runs the program as a server without a window. It claims the data folder, checks the options and
 * the downloads folder, opens the command channel, loads the list, builds the application object
 * and then makes passes over it until a signal or an exit request. Other threads reach the serving
 * loop through a shared stop flag, the request channel and the Waker. The order of start and stop
 * matters: the folder's lock is taken before anything is written there and given back after the
 * list is saved and the runtime has gone.
 */
#include "app/headless/headless_server.hpp"

#include <unistd.h>

#include <asio/signal_set.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "app/core/app_core.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/ports/io_error_notice.hpp"
#include "app/core/ports/log_not_kept.hpp"
#include "app/core/program/program_services.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/view/desktop/lost_device.hpp"
#include "app/core/view/options/pairing.hpp"
#include "app/headless/headless_face.hpp"
#include "crash/client.hpp"
#include "crash/crash_test.hpp"
#include "crash/logging.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/answers.hpp"
#include "ipc/data_folder.hpp"
#include "ipc/instance_lock.hpp"
#include "ipc/server.hpp"
#include "model/load_at_start.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/version.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::headless {

namespace fs = std::filesystem;

namespace {

// The longest pause between two passes. A wake ends it early, and work that wakes nobody is still
// picked up by the next pass about 100 ms later.
constexpr std::chrono::milliseconds kLoopWait{100};

std::string text(std::string_view english, std::initializer_list<i18n::NamedValue> args) {
    return i18n::format_named(i18n::translate(english), args);
}

// Only the number is carried over, so the code must hold an errno value, as the filesystem calls
// here give on this platform.
platform::IoError error_of(const std::error_code& ec) {
    return platform::IoError::from_errno(ec.value());
}

// Makes the folder with its parents; the failure as the system tells it.
platform::IoResult<void> make_folder(const fs::path& folder) {
    // The empty folder is the current one: nothing to make.
    const fs::path at = platform::folder_or_current(folder);
    std::error_code ec;
    fs::create_directories(at, ec);
    if (ec) return std::unexpected(error_of(ec));
    // Asked again after the call, so that a file standing at the path is refused here and not
    // later, when something is to be written into it.
    if (!fs::is_directory(at, ec)) return std::unexpected(platform::IoError::from_errno(ENOTDIR));
    return {};
}

// Proves the folder takes new files: an empty file made and removed again.
platform::IoResult<void> write_test(const fs::path& folder) {
    if (auto made = make_folder(folder); !made) return made;
    // The process number keeps two servers that test the same folder at once from removing each
    // other's probe.
    fs::path probe = folder / (".kzo-write-test-" + std::to_string(::getpid()));
    if (auto written = safesave::save_file(probe, ""); !written) return written;
    std::error_code ec;
    fs::remove(probe, ec);
    // A folder where files can be made but not removed is refused too. A probe that has already
    // gone is no error.
    if (ec) return std::unexpected(error_of(ec));
    return {};
}

// Returns the exit code 1, so a caller can tell the problem and give up in one statement.
int fail(std::string_view message) {
    std::cerr << message << '\n' << std::flush;
    return 1;
}

}  // namespace

// Held through a shared pointer so that the destructor can hand the set over to a task on the
// runtime, which then destroys it there.
struct StopWatch::Set {
    explicit Set(asio::io_context& context) : signals(context) {}
    asio::signal_set signals;
};

StopWatch::StopWatch(platform::Runtime& runtime, std::shared_ptr<std::atomic<bool>> stop,
                     std::shared_ptr<Waker> waker)
    : StopWatch(runtime, std::move(stop), std::move(waker), {SIGINT, SIGTERM}) {}

StopWatch::StopWatch(platform::Runtime& runtime, std::shared_ptr<std::atomic<bool>> stop,
                     std::shared_ptr<Waker> waker, const std::vector<int>& signals)
    : set_(std::make_shared<Set>(runtime.context())) {
    std::error_code ec;
    for (int signal : signals) {
        set_->signals.add(signal, ec);
        // The first signal that can't be added ends the set-up before any wait is started. The
        // constructor does not throw: the caller reads error() and decides whether to go on.
        if (ec) {
            error_ = ec.message();
            return;
        }
    }
    // The wait is started once, so the first signal does all the work. The flag is set before the
    // wake, so the loop finds it set when it comes round. A wait that was cancelled arrives with
    // an error and must not count as a stop. The handler owns its copies of both pointers and does
    // not need the StopWatch itself.
    set_->signals.async_wait([stop, waker](const std::error_code& failed, int) {
        if (failed) return;
        stop->store(true);
        waker->wake();
    });
}

StopWatch::~StopWatch() {
    // The set belongs to the runtime's threads once it waits: it goes on one of them.
    std::promise<void> gone;
    auto done = gone.get_future();
    // Taken before the move below, which leaves `set_` empty.
    auto executor = set_->signals.get_executor();
    asio::post(executor, [set = std::move(set_), &gone]() mutable {
        set.reset();
        gone.set_value();
    });
    // Blocks until the set is gone, which also keeps `gone` alive for the task that refers to it.
    // The runtime must still be running its threads here, or the wait would not end.
    done.wait();
}

// Reads a port from 1 to 65535, with white space around it and one leading "+" allowed: "+8080"
// gives 8080, while "0", "65536" and "80a" give none.
std::optional<std::uint16_t> read_port(std::string_view value) {
    std::string_view digits = platform::trim_unicode_space(value);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // At most five digits means at most 99999, so the sum below can't overflow its 32 bits.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    std::uint32_t port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

bool remote_turned_off(const std::optional<std::string>& value) {
    // Only the word "off", in any case, turns the remote control off. Unset or any other value,
    // "0" and "no" among them, leaves it on.
    return value && value->size() == 3 && platform::to_ascii_lower(*value) == "off";
}

// Only a port that does not read is an error. An option that is not given stays empty, which later
// leaves the stored setting in place.
std::expected<RemoteOptions, std::string> read_remote_options(const std::vector<std::string>& arguments) {
    RemoteOptions options;
    options.on = !remote_turned_off(platform::env_var("KZO_REMOTE"));
    if (auto port = arg_value(arguments, "port", "KZO_REMOTE_PORT")) {
        options.port = read_port(*port);
        if (!options.port) return std::unexpected(text("Not a port: {value}", {{"value", *port}}));
    }
    if (auto listen = arg_value(arguments, "listen", "KZO_REMOTE_LISTEN"))
        options.listen = std::string(platform::trim_unicode_space(*listen));
    options.hosts = arg_value(arguments, "hosts", "KZO_REMOTE_HOSTS");
    return options;
}

void apply_remote_options(const RemoteOptions& options, model::Settings& settings) {
    // With the stored switch kept, the environment can turn the remote control off but not on:
    // stored off stays off whatever it says. Otherwise the option replaces the stored value. The
    // port and the listen address overwrite the stored ones only when given.
    settings.remote_on = options.keep_stored_switch ? settings.remote_on && options.on : options.on;
    if (options.port) settings.remote_port = *options.port;
    if (options.listen) settings.remote_listen = *options.listen;
}

std::string remote_state_text(const std::optional<RemoteControlState>& state, bool wanted,
                              const std::optional<std::string>& extra_url) {
    using Status = RemoteControlState::Status;
    // No state means there is no remote link. That is told as unavailable only if the remote
    // control was wanted; else it reads as plainly off, like a link that reports Off.
    if (!state && wanted)
        return std::string(i18n::translate("The remote control is not available in this build; --port, "
                                           "--listen and --hosts are checked "
                                           "and kept in the settings for it.")) +
               "\n";
    if (!state || state->status == Status::Off)
        return std::string(i18n::translate("The remote control is off (KZO_REMOTE=off).")) + "\n";
    switch (state->status) {
        case Status::Listening: {
            std::vector<std::string> shown;
            if (extra_url) {
                std::string_view url = platform::trim_unicode_space(*extra_url);
                if (url.size() > 7 && url.starts_with("https://")) shown.emplace_back(url);
            }
            shown.insert(shown.end(), state->addresses.begin(), state->addresses.end());
            std::string joined;
            for (const std::string& address : shown) joined += (joined.empty() ? "" : "  ") + address;
            std::string out =
                text("The remote control listens at: {addresses}", {{"addresses", joined}}) + "\n";
            if (state->fingerprint)
                out += text("Its certificate's SHA-256 fingerprint: {fingerprint}",
                            {{"fingerprint", *state->fingerprint}}) +
                       "\n";
            return out;
        }
        case Status::NoAddress:
            return std::string(
                       i18n::translate("The remote control has no local network address to listen on yet; it "
                                       "starts when one comes (--listen chooses one).")) +
                   "\n";
        case Status::PortBusy:
            return text("The port {port} is used by another program: choose another with --port.",
                        {{"port", std::to_string(state->port)}}) +
                   "\n";
        case Status::Failed:
            return text("The remote control could not start: {error}", {{"error", state->failure}}) + "\n";
        case Status::Off:
            break;
    }
    return {};
}

std::string pairing_prompt(std::string_view pair_answer_line) {
    auto answer = ipc::read_pair_answer(pair_answer_line);
    // A line that does not read gives no prompt, so the caller can print the result without a
    // check.
    if (!answer) return {};
    const std::string& code = answer->code;
    // The code is shown in two groups, "ABCD1234" as "ABCD 1234". The limit to the code's size
    // keeps the second substr in range: with three characters the first group takes them all and
    // the second is empty.
    const std::size_t half = std::min<std::size_t>(4, code.size());
    return text(
               "No device is paired yet. Open the address (or scan this) and enter the code {first} {rest} "
               "(it "
               "works for {minutes} minutes; `kivodownloadmanager-cli pair` shows a new one):",
               {{"first", code.substr(0, half)},
                {"rest", code.substr(half)},
                {"minutes", std::to_string(answer->minutes)}}) +
           "\n" + answer->qr + "\n";
}

// Looks for "--name value" or "--name=value" and takes the first one that has a value; the
// environment variable is read only if none was found. A last "--name" with nothing after it
// therefore falls back to the variable.
std::optional<std::string> arg_value(const std::vector<std::string>& arguments, std::string_view name,
                                     const char* variable) {
    const std::string option = "--" + std::string(name);
    const std::string joined = option + "=";
    std::optional<std::string> value;
    for (std::size_t i = 0; i < arguments.size() && !value; ++i) {
        const std::string& a = arguments[i];
        if (a == option) {
            if (i + 1 < arguments.size()) value = arguments[i + 1];
        } else if (a.starts_with(joined)) {
            value = a.substr(joined.size());
        }
    }
    if (!value) {
        value = platform::env_var(variable);
        // A variable that is not valid UTF-8 counts as not set.
        if (value && !platform::is_valid_utf8(*value)) value.reset();
    }
    // Blank counts as not given. As the variable was not read in that case, "--port=" hides
    // KZO_REMOTE_PORT and leaves the stored port in use.
    if (value && platform::trim_unicode_space(*value).empty()) return std::nullopt;
    return value;
}

// Starts with a line break so that callers can put it straight after the error's text. For
// failures other than a refused permission it is empty and the message ends there.
std::string folder_permission_hint(const platform::IoError& failure) {
    if (failure.kind != platform::IoErrorKind::PermissionDenied) return {};
    return "\n" +
           std::string(i18n::translate(
               "It belongs to another user: make it before the first start, owned by the user KZO runs as "
               "(`mkdir`, then `chown` it or give Docker that user with `--user`)."));
}

namespace {

// A start-up problem the server survives: logged in English and told on the error output in the interface
// language.
void report_degraded(const app::NoticeText& line) {
    log::error(kHeadlessLogTarget, line.logged());
    std::cerr << line.shown() << '\n' << std::flush;
}

// Without a window, what the window would tell in a message (a list restored from a backup, a list that
// cannot be saved) goes to the log and the error output, at start and after every pass.
void tell_pending_notice(app::AppCore& core) {
    // An archive test's text waits for a free notice in the window; here there is no window to wait for.
    if (!core.tick.pending_notice) app::take_archive_test_message(core.jobs, core.tick.pending_notice);
    if (!core.tick.pending_notice) return;
    // Taken out of its slot so that it is told once and the slot is free for the next one, which
    // the following pass can then tell.
    const app::Notice notice = *std::exchange(core.tick.pending_notice, std::nullopt);
    log::warn(kHeadlessLogTarget, "notice: " + notice.title + ": " + notice.text.logged());
    std::cerr << notice.text.shown() << '\n' << std::flush;
}

// The data folder made and locked for this server; the exit code when it cannot be.
std::expected<ipc::InstanceLock, int> claim_data_folder(const std::vector<std::string>& arguments,
                                                        fs::path& folder_out) {
    // Must come before the folder is asked for below, because the override decides what that call
    // returns.
    if (auto given = arg_value(arguments, "data", ipc::kDataDirVariable))
        ipc::set_data_folder_override(*given);
    std::optional<fs::path> folder = ipc::data_folder();
    if (!folder)
        return std::unexpected(fail(i18n::translate("No data folder: give one with --data <folder>.")));
    if (auto made = make_folder(*folder); !made)
        return std::unexpected(fail(text("The data folder {folder} can't be used: {error}{hint}",
                                         {{"folder", folder->string()},
                                          {"error", i18n::io_error_text(made.error())},
                                          {"hint", folder_permission_hint(made.error())}})));
    platform::IoResult<ipc::InstanceLock> lock = ipc::claim_folder(*folder);
    // WouldBlock means that another process holds the lock, which gets a message of its own: the
    // permission hint would mislead there.
    if (!lock && lock.error().kind == platform::IoErrorKind::WouldBlock)
        return std::unexpected(fail(text("Another Kivo Download Manager uses the data folder {folder}.",
                                         {{"folder", folder->string()}})));
    // No other copy holds it: the folder itself refuses the lock file.
    if (!lock)
        return std::unexpected(fail(text("The data folder {folder} can't be used: {error}{hint}",
                                         {{"folder", folder->string()},
                                          {"error", i18n::io_error_text(lock.error())},
                                          {"hint", folder_permission_hint(lock.error())}})));
    folder_out = *folder;
    // The lock moves to the caller, who has to keep it for as long as the folder is in use.
    return std::move(*lock);
}

// The downloads folder given, proved to take files; the exit code when it does not.
std::expected<std::optional<std::string>, int> usable_downloads_folder(
    const std::vector<std::string>& arguments) {
    // Without the option the result is an empty optional and no folder is tested or overridden.
    // That is a success, unlike the exit code returned for a folder that can't be used.
    std::optional<std::string> downloads = arg_value(arguments, "downloads", "KZO_DOWNLOADS");
    if (downloads) {
        // Made full once: the folder checks compare full paths, and the working folder as such is never one.
        std::error_code ec;
        // Started in /srv, "dl/../films" becomes "/srv/films". If the full path can't be made, the
        // text stays as given and is judged by the tests below.
        if (fs::path full = fs::absolute(*downloads, ec); !ec && !downloads->empty())
            downloads = full.lexically_normal().string();
        // Every download would name it, and the download list keeps only UTF-8 paths: no save would work.
        if (!platform::is_valid_utf8(*downloads)) {
            // The log is already running at this point, so it is written out before the server
            // gives up.
            crash::flush_logs(2);
            return std::unexpected(fail(
                text("The downloads folder {folder} can't be used: {error}{hint}",
                     {{"folder", platform::lossy_utf8(*downloads)},
                      {"error", i18n::translate("its name is not UTF-8, which the download list can't keep")},
                      {"hint", ""}})));
        }
        // Tested at start by really writing a file, so a folder without write permission stops the
        // server now and not at the first download.
        if (auto usable = write_test(*downloads); !usable) {
            crash::flush_logs(2);
            return std::unexpected(fail(text("The downloads folder {folder} can't be used: {error}{hint}",
                                             {{"folder", *downloads},
                                              {"error", i18n::io_error_text(usable.error())},
                                              {"hint", folder_permission_hint(usable.error())}})));
        }
    }
    return downloads;
}

}  // namespace

std::unique_ptr<ipc::IpcListener> start_command_channel(const platform::Sender<ipc::IpcItem>& request_tx,
                                                        const std::shared_ptr<Waker>& waker,
                                                        ipc::IpcListener::Options options) {
    // The listener gets a way to wake the loop, so a command is served at once and not after the
    // rest of the loop's wait.
    auto started = ipc::IpcListener::start(
        request_tx, [waker] { waker->wake(); }, std::move(options));
    if (started) return std::move(*started);
    report_degraded(app::notice_message("The command channel could not open: {error}",
                                        {{"error", app::io_error_notice(started.error())}}));
    // Null tells the caller that the server runs without a command channel; it must be checked
    // before the listener is stopped.
    return nullptr;
}

namespace {

// What the crash monitor keeps about the running server: no windows, scale 1.
crash::AppState crash_app_state(const app::AppCore& core) {
    crash::AppState s;
    s.downloads = core.items().size();
    s.running = core.jobs.tasks.size();
    s.queues = core.queues().size();
    return s;
}

// At most every 2 s, and only sent when it changed.
void refresh_crash_state(const app::AppCore& core, std::chrono::steady_clock::time_point& last) {
    auto now = std::chrono::steady_clock::now();
    // A zero time means nothing has been sent yet, so the first pass always gets through. After
    // that a pass within 2 s of the last one returns before it builds the state.
    if (last != std::chrono::steady_clock::time_point{} && now - last <= std::chrono::seconds(2)) return;
    last = now;
    if (auto client = crash::current_crash_client()) crash::store_app_state(*client, crash_app_state(core));
}

// A stop that cannot wait for a hung worker ends the process early: the monitor hears it all the same.
void set_early_exit_hooks(const std::shared_ptr<crash::CrashClient>& crash_client) {
    // The hooks own a share of the crash client, so it is still there whenever an early exit
    // comes. It may be null, when only the log is flushed.
    app::set_exit_hooks(
        [client = crash_client] {
            if (client) crash::announce_closing(*client);
        },
        [] { crash::flush_logs(2); });
}

// For the tests of the stop: a worker that never returns.
void start_hung_worker(app::AppCore& core) {
    (void)core.jobs.workers.start("hung worker", [] {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    });
}

// The crash test hook of the offscreen test mode: KZO_TEST_CRASH=segv|abort|panic.
void crash_test_hook() {
    std::optional<std::string> what = platform::crash_hook("KZO_TEST_CRASH");
    if (what == "segv") {
        // Both the pointer and what it points to are volatile, which keeps the compiler from
        // working out the null write and dropping it.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (what == "abort") std::abort();
    if (what == "panic") crash::panic("the crash test asked for a panic");
}

// What the remote control reports now; none without one.
std::optional<RemoteControlState> remote_state(const std::shared_ptr<app::RemoteLink>& link) {
    if (!link) return std::nullopt;
    using Kind = remote::RemoteStatus::Kind;
    using Status = RemoteControlState::Status;
    // The status is read once, so the fields below all follow one answer even if the remote
    // control changes meanwhile. Addresses and fingerprint are asked for only while it listens,
    // and the port is filled only when it is busy.
    const remote::RemoteStatus status = link->server().read_remote_status();
    RemoteControlState state;
    switch (status.kind) {
        case Kind::Off:
            state.status = Status::Off;
            break;
        case Kind::Listening:
            state.status = Status::Listening;
            state.addresses = link->addresses();
            state.fingerprint = link->server().read_remote_fingerprint();
            break;
        case Kind::NoAddress:
            state.status = Status::NoAddress;
            break;
        case Kind::PortBusy:
            state.status = Status::PortBusy;
            state.port = status.port;
            break;
        case Kind::Failed:
            state.status = Status::Failed;
            if (status.failure) state.failure = remote::start_failure_text(*status.failure);
            break;
    }
    return state;
}

// Answers requests until a stop signal or an exit request.
void serve_until_stopped(app::AppCore& core, const std::atomic<bool>& stop, Waker& waker,
                         const std::shared_ptr<app::RemoteLink>& remote) {
    bool first_pass = true;
    std::chrono::steady_clock::time_point crash_state_sent{};
    // Tested before the first pass too: a signal that came during start-up leads straight to the
    // saving and stopping that follow.
    while (!stop.load() && !core.commands.exit_requested) {
        app::run_loop_pass(core.intake_context());
        tell_pending_notice(core);
        crash::run_due_stall(platform::uptime_ms());
        // Comes after the pass, so the counts sent are those the pass left behind.
        refresh_crash_state(core, crash_state_sent);
        if (first_pass) {
            // Asked after the first pass rather than before it, so what is printed follows the
            // work of that pass. A state exists only when `remote` is not null, so testing the
            // state also covers the uses of the pointer below.
            const std::optional<RemoteControlState> state = remote_state(remote);
            std::cout << remote_state_text(state, core.settings->remote_on,
                                           platform::env_var("KZO_REMOTE_URL"));
            // A first phone needs a code: one is made as the command line's pair makes it.
            if (state && state->status == RemoteControlState::Status::Listening &&
                remote->server().list_paired_devices().empty())
                std::cout << pairing_prompt(app::write_pair_answer(remote.get()));
            std::cout << std::flush;
            first_pass = false;
            // Runs after the first output has been flushed, so a test sees a server that had
            // started before it crashed.
            crash_test_hook();
        }
        // An exit asked for during the pass ends the loop here and does not sit through one more
        // wait.
        if (stop.load() || core.commands.exit_requested) break;
        waker.wait_for(kLoopWait);
    }
}

}  // namespace

namespace {

// Nobody sees a window's questions here: they are taken as answered.
void settle_settings(const RemoteOptions& remote, model::Settings& settings) {
    // Changes the loaded settings themselves, which move into the application object with the
    // list, so this has to happen before that object is built.
    apply_remote_options(remote, settings);
    settings.language_asked = true;
    settings.show_start_dialog = false;
    settings.show_complete = false;
}

// The stop's word on the list, in the log and on the output, around the object's rest (`drop`), which the
// crash monitor is told has ended.
void tell_list_saved(bool saved, const std::function<void()>& drop, crash::CrashClient* crash_client) {
    if (saved)
        log::info(kHeadlessLogTarget, "stopping: the list is saved");
    else
        log::warn(kHeadlessLogTarget, "stopping: the list could not be saved");
    // The object goes before the monitor hears of the closing, so it is not told of an end while
    // the object is still being taken down. The line on the output comes last.
    drop();
    if (crash_client) crash::announce_closing(*crash_client);
    std::cout << (saved ? i18n::translate("Stopping: the list is saved.")
                        : i18n::translate("Stopping: the list could not be saved (the log says why)."))
              << '\n'
              << std::flush;
}

// The log; a folder at its name (a link or a pipe there it replaces) leaves the run without one, which the
// error output tells.
void start_server_log(const fs::path& folder) {
    if (auto logging = crash::start_logging(folder, "kzo"); !logging)
        app::tell_log_not_kept(kHeadlessLogTarget, folder, logging.error());
}

// Failures up to the downloads folder's test return an exit code. After that the server goes on
// with less: without stop signals or without a command channel, each told on the error output.
// `for_host` only decides whether the stored remote switch is respected.
int serve_headless(const std::vector<std::string>& arguments, bool for_host) {
    fs::path folder;
    std::expected<ipc::InstanceLock, int> claimed = claim_data_folder(arguments, folder);
    if (!claimed) return claimed.error();
    // Held in an optional so that the lock can be given back at a chosen point of the stop and not
    // only when the function returns.
    std::optional<ipc::InstanceLock> lock = std::move(*claimed);

    // Started only once the folder is locked, so two servers do not write their logs into one
    // folder.
    start_server_log(folder);
    log::info(kHeadlessLogTarget, std::string(kProductName) + " " + kVersion + " (" +
                                      std::string(crash::build_commit()) + ") starting without a window");

    std::expected<RemoteOptions, std::string> remote = read_remote_options(arguments);
    if (!remote) {
        crash::flush_logs(2);
        return fail(remote.error());
    }
    remote->keep_stored_switch = for_host;

    auto usable_downloads = usable_downloads_folder(arguments);
    if (!usable_downloads) return usable_downloads.error();
    std::optional<std::string> downloads = std::move(*usable_downloads);

    auto waker = std::make_shared<Waker>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto runtime = std::make_shared<platform::Runtime>();
    // Set up before the list is loaded, so Ctrl+C during a long start is remembered in the flag
    // and the server still stops in order.
    auto watch = std::make_unique<StopWatch>(*runtime, stop, waker);
    if (watch->error()) {
        // Serving matters more than a clean stop: the server says so and goes on.
        report_degraded(app::notice_message("Stopping on Ctrl+C or SIGTERM is not available: {error}",
                                            {{"error", *watch->error()}}));
    }

    auto [request_tx, request_rx] = platform::make_channel<ipc::IpcItem>();
    // Opened before the list is loaded: commands that come during start-up wait in the channel,
    // whose receiving end goes to the application object below.
    std::unique_ptr<ipc::IpcListener> listener = start_command_channel(request_tx, waker);

    model::LoadedList store = model::load_list_at_start(std::nullopt);
    if (!store.notice.empty()) log::warn(kHeadlessLogTarget, store.notice);
    // Refers into `store`, so it must not be used once the store has been moved into the
    // application object.
    model::Settings& settings = store.settings;
    std::shared_ptr<crash::CrashClient> crash_client = crash::start_crash_reports(
        folder, crash::session_for_this_process(settings.language.value_or(""), settings.dark_mode_support));
    settle_settings(*remote, settings);
    set_early_exit_hooks(crash_client);

    auto face = std::make_shared<HeadlessFace>(waker);
    // Its torrents, helper updates and the phone remote control: the window program's services but the
    // desktop's.
    const app::ProgramServiceSet services = app::make_program_services(
        runtime, request_tx, [waker] { waker->wake(); },
        {.desktop = false, .remote_hosts = remote->hosts, .browser_icons = {}, .window_follow = {}});
    const std::shared_ptr<app::RemoteLink>& remote_link = services.remote_link;
    app::BuildOptions build;
    build.services = services.services;
    app::recognise_portable_copy(build);
    build.headless = true;
    build.downloads_folder_override = downloads;
    std::unique_ptr<app::AppCore> core =
        app::build_app_state(face, runtime, std::move(request_rx), request_tx, std::move(store),
                             app::StartMode::Shown, std::move(build));
    app::attach_program_services(*core, services);
    if (platform::test_hook("KZO_TEST_HUNG_WORKER")) start_hung_worker(*core);
    // Tells what loading and building left to say before the first pass can put another notice in
    // the slot.
    tell_pending_notice(*core);
    core->headless = true;
    // Click'n'Load pages are never answered without a window, whatever the settings say.
    core->cnl_hold_off = true;
    (void)core->ports.cnl->start_click_n_load(false, core->intake.pending_cnl);

    serve_until_stopped(*core, *stop, *waker, remote_link);
    // A service manager that will not wait finds it written.
    const bool saved = app::save_list_before_stop(*core);
    // Stopped after the list is saved, so a slow service can't delay the save, and while the
    // application object still exists.
    app::stop_program_services(services);

    tell_list_saved(
        saved, [&] { app::drop_app_core(std::move(core)); }, crash_client.get());
    if (listener) listener->stop();
    listener.reset();
    // Must go before the runtime: its destructor hands a task to the runtime's threads and waits
    // for it.
    watch.reset();
    runtime.reset();
    // Given back only now, when the list is saved and the object, the listener and the runtime are
    // gone, so the next server to claim the folder does not meet this one still at work.
    lock.reset();
    crash::flush_logs(2);
    return 0;
}

}  // namespace

// For a server started on its own: the remote control is on unless KZO_REMOTE says "off", whatever
// the settings stored.
int run_headless(const std::vector<std::string>& arguments) {
    return serve_headless(arguments, false);
}

// For a server run on behalf of a host: a remote control switched off in the stored settings stays
// off.
int run_headless_for_host(const std::vector<std::string>& arguments) {
    return serve_headless(arguments, true);
}

}  // namespace kzo::headless
