/*
 * Sends power requests to logind and NetworkManager, and keeps one wake timer on a thread of its
 * own. Each D-Bus function opens a connection for the one call and turns an sdbus::Error into the
 * text of its std::expected. Wake commands take another path: wake_timer_command starts the thread
 * on first use, sends it a command over a channel and waits on a future, which the thread fulfils
 * with success or a refusal. The timer descriptor is touched by that thread alone, so it needs no
 * lock.
 */
#include "platform/desktop/power.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <cerrno>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/runtime/channel.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::platform {

namespace {

constexpr std::string_view kTarget = "kzo_app::wake";
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kProps = "org.freedesktop.DBus.Properties";

std::string error_text(const sdbus::Error& e) {
    std::string text = e.getMessage();
    return text.empty() ? e.getName() : text;
}

// Errors are not caught here: a failed Get throws to the caller, whose own catch turns it into
// text.
sdbus::Variant property(sdbus::IProxy& proxy, const std::string& interface, const std::string& name) {
    sdbus::Variant value;
    proxy.callMethod("Get").onInterface(kProps).withArguments(interface, name).storeResultsTo(value);
    return value;
}

struct WakeCommand {
    std::int64_t at_unix = 0;
    std::optional<std::string> queue;
    std::shared_ptr<std::promise<std::optional<WakeRefusal>>> answer;
};

// Without a queue the spec stays all zero, which disarms the timer. With one, TFD_TIMER_ABSTIME
// makes at_unix a moment on the wall clock, not a delay, and the zero interval lets it go off
// once. A moment already past goes off at once.
std::optional<WakeRefusal> run_wake_command(int timer, const WakeCommand& command, std::string& armed) {
    if (timer < 0) return WakeRefusal{WakeStep::Create, errno};
    itimerspec spec{};
    if (command.queue) {
        spec.it_value.tv_sec = command.at_unix;
        armed = *command.queue;
    }
    if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr) != 0)
        return WakeRefusal{WakeStep::Set, errno};
    return std::nullopt;
}

void wake_thread(Receiver<WakeCommand> commands) {
    set_thread_name("kzo-wake");
    int timer = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    // Saved now because later calls on this thread overwrite errno. It is put back before each
    // command, where run_wake_command reads it if there is no timer. The thread keeps running
    // without a timer so that callers get this reason.
    int create_errno = errno;
    std::string armed;
    for (;;) {
        auto [status, command] = commands.recv_for(std::chrono::seconds(1));
        if (status == RecvStatus::Disconnected) break;
        if (command) {
            errno = create_errno;
            command->answer->set_value(run_wake_command(timer, *command, armed));
            continue;
        }
        std::uint64_t expirations = 0;
        // The timer is polled whenever a second passes without a command, so its going off is
        // logged a little late. The descriptor is non-blocking: an unexpired timer makes read fail
        // at once, and the loop returns to the channel.
        if (timer >= 0 && ::read(timer, &expirations, sizeof expirations) == sizeof expirations)
            log::info(kTarget, "wake: the wake timer went off (queue " + armed + ")");
    }
    if (timer >= 0) ::close(timer);
}

struct WakeChannel {
    std::mutex mutex;
    // Before the sender: the sender goes first, which ends the thread, and then it is joined.
    std::jthread thread;
    std::optional<Sender<WakeCommand>> sender;
    // Set on the first attempt, even a failed one. The thread is not started again; the sender
    // then stays empty and later commands get Gone.
    bool started = false;
};
WakeChannel& wake_channel() {
    // Process-wide: the system has one wake timer for the program.
    static WakeChannel channel;
    return channel;
}

}  // namespace

InhibitorLock::~InhibitorLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::unique_ptr<InhibitorLock>, std::string> logind_inhibit(std::string_view who,
                                                                          std::string_view why) {
    try {
        auto bus = sdbus::createSystemBusConnection();
        auto proxy = sdbus::createProxy(*bus, kLogind, kLogindPath);
        sdbus::UnixFd fd;
        proxy->callMethod("Inhibit")
            .onInterface(kManager)
            .withArguments(std::string("sleep:idle"), std::string(who), std::string(why),
                           std::string("block"))
            .storeResultsTo(fd);
        // release() passes ownership of the descriptor to the lock object, so it is closed once.
        // The bus connection may go away here, since the inhibitor hangs on the descriptor.
        return std::make_unique<InhibitorLock>(fd.release());
    } catch (const sdbus::Error& e) {
        return std::unexpected(error_text(e));
    }
}

std::expected<void, std::string> logind_turn_off(PowerOffKind kind, const std::string& bus_address) {
    const char* method = kind == PowerOffKind::PowerOff  ? "PowerOff"
                         : kind == PowerOffKind::Suspend ? "Suspend"
                                                         : "Hibernate";
    try {
        auto bus = bus_address.empty() ? sdbus::createSystemBusConnection()
                                       : sdbus::createSessionBusConnectionWithAddress(bus_address);
        auto proxy = sdbus::createProxy(*bus, kLogind, kLogindPath);
        // The call waits for logind's reply even with no result to store, so a refusal arrives as
        // an exception and becomes the error text.
        proxy->callMethod(method).onInterface(kManager).withArguments(false);
        return {};
    } catch (const sdbus::Error& e) {
        return std::unexpected(error_text(e));
    }
}

// Connections are handled one by one, so an error part way returns its text although earlier ones
// may already be deactivated. With ethernet, gsm and pppoe active, the result is 2.
std::expected<int, std::string> hang_up_modem_connections() {
    try {
        auto bus = sdbus::createSystemBusConnection();
        auto nm = sdbus::createProxy(*bus, kNm, kNmPath);
        auto active = property(*nm, kNm, "ActiveConnections").get<std::vector<sdbus::ObjectPath>>();
        int count = 0;
        for (const sdbus::ObjectPath& path : active) {
            auto connection = sdbus::createProxy(*bus, kNm, path);
            auto type = property(*connection, "org.freedesktop.NetworkManager.Connection.Active", "Type")
                            .get<std::string>();
            if (type != "pppoe" && type != "gsm" && type != "cdma" && type != "bluetooth") continue;
            nm->callMethod("DeactivateConnection").onInterface(kNm).withArguments(path);
            ++count;
        }
        return count;
    } catch (const sdbus::Error& e) {
        return std::unexpected(error_text(e));
    }
}

WakeRefusalWords wake_refusal_words(const WakeRefusal& refusal) {
    switch (refusal.step) {
        case WakeStep::Create:
            return {"timerfd_create failed ({code})", "code", std::to_string(refusal.code)};
        case WakeStep::Set:
            return {"timerfd_settime failed ({error})", "error",
                    std::generic_category().message(refusal.code)};
        case WakeStep::Gone:
            break;
    }
    return {"the wake timer's thread is gone", "", ""};
}

// Code 1 from Create gives "timerfd_create failed (1)". A place named in the words must occur in
// their text, since replace throws when find comes back empty-handed.
std::string wake_refusal_text(const WakeRefusal& refusal) {
    const WakeRefusalWords words = wake_refusal_words(refusal);
    std::string text(words.text);
    if (words.place.empty()) return text;
    const std::string place = "{" + std::string(words.place) + "}";
    return text.replace(text.find(place), place.size(), words.value);
}

std::optional<WakeRefusal> wake_timer_command(std::int64_t at_unix, const std::optional<std::string>& queue) {
    constexpr WakeRefusal kGone{WakeStep::Gone, 0};
    WakeChannel& channel = wake_channel();
    auto answer = std::make_shared<std::promise<std::optional<WakeRefusal>>>();
    auto future = answer->get_future();
    {
        // Covers the start and the send, so two first callers cannot start two threads. It is
        // released before the wait, so a slow answer does not hold up other senders.
        std::lock_guard lock(channel.mutex);
        if (!channel.started) {
            channel.started = true;
            auto [sender, receiver] = make_channel<WakeCommand>();
            try {
                // The sender is stored only once the thread exists. If the start throws, it stays
                // empty, and that marks the channel as gone.
                channel.thread = std::jthread(wake_thread, std::move(receiver));
                channel.sender.emplace(std::move(sender));
            } catch (const std::system_error&) {
                return kGone;
            }
        }
        if (!channel.sender || !channel.sender->send(WakeCommand{at_unix, queue, answer})) return kGone;
    }
    // After a timeout the command may still be carried out, so Gone does not prove that the timer
    // is unchanged. A late answer does no harm: the command holds its own share of the promise.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return kGone;
    return future.get();
}

}  // namespace kzo::platform
