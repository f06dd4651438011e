#include "mcp/serve.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "ipc/client.hpp"
#include "ipc/server.hpp"
#include "mcp/protocol.hpp"
#include "mcp/tools.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::mcp {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDrainTime = std::chrono::seconds(5);
constexpr int kInternalFailure = 101;
// How long a call may go on asking again while the channel answers "busy", from its arrival.
constexpr auto kBusyPatience = std::chrono::seconds(5);
constexpr auto kFirstBusyPause = std::chrono::milliseconds(1);
constexpr auto kLongestBusyPause = std::chrono::milliseconds(64);

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Output lines leave whole, one at a time, whichever thread finishes first.
class Output {
  public:
    explicit Output(int fd) : fd_(fd) {}
    bool write_line(std::string_view line) {
        std::string whole(line);
        whole += '\n';
        std::lock_guard lock(mutex_);
        return write_all(fd_, whole);
    }

  private:
    int fd_;
    std::mutex mutex_;
};

// The main program's channel serves so many connections at once and answers the others "busy": the calls
// take turns for its places, first come first served. Used only on the main thread.
class Places {
  public:
    explicit Places(std::size_t count) : free_(count) {}
    asio::awaitable<void> take() {
        if (free_ > 0) {
            --free_;
            co_return;
        }
        auto executor = co_await asio::this_coro::executor;
        Waiter me{asio::steady_timer(executor, Clock::time_point::max())};
        waiting_.push_back(&me);
        while (!me.handed) {
            asio::error_code ignored;
            co_await me.timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
    }
    // The place goes straight to the longest waiting call, if any.
    void give_back() {
        if (waiting_.empty()) {
            ++free_;
            return;
        }
        Waiter* next = waiting_.front();
        waiting_.pop_front();
        next->handed = true;
        next->timer.cancel();
    }

  private:
    struct Waiter {
        asio::steady_timer timer;
        bool handed = false;
    };
    std::size_t free_;
    std::deque<Waiter*> waiting_;
};

// Lives on the main thread, which runs the runtime; the reader thread only posts to it.
struct Connection {
    Connection(ToolServer& server, int out)
        : output(out), session(server, [this](std::string_view line) { return output.write_line(line); }) {}
    Output output;
    Session session;
    Places places{ipc::kMaxConnections};
    bool input_ended = false;
    bool closed = false;  // the drain time is over: late answers are dropped
    std::size_t in_flight = 0;
    Clock::time_point drain_until{};
    asio::steady_timer* wake = nullptr;
    void poke() {
        if (wake) wake->cancel();
    }
};

// One exchange in one of the channel's places; a "busy" (another program holds places, or one of ours is
// not given back yet) is asked again after a short pause until `deadline`. A "busy" line means the request
// was not read, so asking again never carries it out twice.
asio::awaitable<std::expected<std::string, std::string>> ask_in_turn(platform::Runtime& rt, Places& places,
                                                                     const ToolServer& server,
                                                                     const ipc::IpcRequest& request,
                                                                     Clock::time_point deadline) {
    co_await places.take();
    std::expected<std::string, std::string> answer;
    try {
        for (auto pause = Clock::duration(kFirstBusyPause);;
             pause = std::min<Clock::duration>(pause * 2, kLongestBusyPause)) {
            auto work = [sender = server.request_sender, request] { return (*sender)(request); };
            answer = co_await rt.blocking(std::move(work));
            if (!answer || *answer != "busy" || Clock::now() + pause >= deadline) break;
            co_await platform::sleep_for(pause);
        }
    } catch (...) {
        places.give_back();
        throw;
    }
    places.give_back();
    co_return answer;
}

asio::awaitable<void> run_call(platform::Runtime& rt, Connection& c, const ToolServer& server,
                               PendingCall call, Clock::time_point deadline) {
    ToolOutcome outcome;
    try {
        auto answer = co_await ask_in_turn(rt, c.places, server, call.exchange.request, deadline);
        outcome = classify_answer(answer);
        if (!outcome.failed) outcome = call.exchange.finish(outcome.text);
    } catch (...) {
        outcome = {true, failed_exchange_text(platform::describe_exception(std::current_exception()))};
    }
    if (!c.closed) c.output.write_line(tool_result_line(call.id, outcome, call.revision));
    --c.in_flight;
    c.poke();
}

void take_line(platform::Runtime& rt, Connection& c, const ToolServer& server, std::string_view line) {
    for (PendingCall& call : c.session.handle_line(line)) {
        ++c.in_flight;
        rt.spawn(run_call(rt, c, server, std::move(call), Clock::now() + kBusyPatience));
    }
    c.poke();
}

// Closed when the connection is over: the reader, until it is joined, then posts nothing to a stopped loop.
struct Gate {
    std::mutex mutex;
    bool open = true;
};

// Waits until `in` can be read or `stop` is signalled; false on the stop.
bool wait_for_input(int in, int stop) {
    pollfd p[2] = {{in, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
        if (::poll(p, 2, -1) >= 0) return (p[1].revents & POLLIN) == 0;
        if (errno != EINTR) return true;  // the read then says what is wrong
    }
}

void read_input(int in, int stop, platform::Runtime& rt, Connection& c, const ToolServer& server,
                std::shared_ptr<Gate> gate) {
    LineSplitter splitter;
    std::string buffer(1 << 16, '\0');
    auto post = [&](std::function<void()> fn) {
        std::lock_guard lock(gate->mutex);
        if (gate->open) rt.post(std::move(fn));
    };
    auto post_line = [&](std::string line) {
        post([&rt, &c, &server, line = std::move(line)] { take_line(rt, c, server, line); });
    };
    auto post_overlong = [&] {
        post([&c] {
            c.session.overlong_line();
            c.poke();
        });
    };
    for (;;) {
        // After a failed start the input may never come: the stop ends the wait.
        if (!wait_for_input(in, stop)) return;
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a read failure ends the input like its end
        splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), post_line, post_overlong);
    }
    if (auto last = splitter.finish()) post_line(std::move(*last));
    post([&c] {
        c.input_ended = true;
        c.drain_until = Clock::now() + kDrainTime;
        c.session.end_of_input();
        c.poke();
    });
}

asio::awaitable<std::optional<std::string>> wait_for_end(Connection& c) {
    asio::steady_timer wake(co_await asio::this_coro::executor);
    c.wake = &wake;
    for (;;) {
        if (c.session.failure()) break;
        if (c.input_ended && (c.in_flight == 0 || Clock::now() >= c.drain_until)) break;
        wake.expires_at(c.input_ended ? c.drain_until : Clock::time_point::max());
        asio::error_code ignored;
        co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    c.wake = nullptr;
    c.closed = true;
    co_return c.session.failure();
}

}  // namespace

std::optional<std::string> check_input_schemas(const ToolServer& server) {
    for (const auto& [name, entry] : server.catalogue) {
        const json::Value* schema = entry.record.find("inputSchema");
        const json::Value* type = schema ? schema->find("type") : nullptr;
        if (!type || !type->if_string() || *type->if_string() != "object")
            return "Invalid input schema for `" + name + "`: the root type must be \"object\"";
    }
    return std::nullopt;
}

std::shared_ptr<const RequestSender> program_request_sender() {
    return std::make_shared<const RequestSender>(
        [](const ipc::IpcRequest& request) { return ipc::send_cli_request(request); });
}

int serve_connection(ToolServer& server, int in, int out, int err) {
    platform::RuntimeOptions options;
    options.name = "kzo-mcp";
    options.threads = 0;
    options.blocking_name = "kzo-mcp-ipc";
    options.blocking_threads = ipc::kMaxConnections;
    platform::Runtime rt(std::move(options));
    Connection c(server, out);
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        write_all(err, "internal failure: no stop signal for the input reader: " +
                           std::system_category().message(errno) + "\n");
        return kInternalFailure;
    }
    auto gate = std::make_shared<Gate>();
    std::thread reader;
    try {
        reader = std::thread(read_input, in, stop, std::ref(rt), std::ref(c), std::cref(server), gate);
    } catch (const std::system_error&) {
        ::close(stop);
        throw;
    }
    auto ended = rt.run_on_this_thread(wait_for_end(c));
    {
        std::lock_guard lock(gate->mutex);
        gate->open = false;
    }
    const std::uint64_t one = 1;
    while (::write(stop, &one, sizeof one) < 0 && errno == EINTR) {
    }
    reader.join();
    ::close(stop);
    std::string error;
    if (!ended)
        error = "the connection's task ended abnormally: " + platform::describe_exception(ended.error());
    else if (*ended)
        error = **ended;
    rt.stop();
    if (error.empty()) return 0;
    write_all(err, "Error: " + error + "\n");
    return 1;
}

std::string help_text() {
    return "kivodownloadmanager-mcp: Kivo Download Manager's MCP server, for AI assistants. The assistant "
           "starts "
           "it (no arguments) and talks to it on stdin and stdout. Setup: " +
           platform::help_page_file("mcp.md").string() + "\n";
}

int mcp_main(const std::vector<std::string>& args) {
    if (!args.empty()) {
        bool version = args[0] == "-V" || args[0] == "--version";
        write_all(STDOUT_FILENO, version ? std::string(kVersionText) : help_text());
        return 0;
    }
    ToolServer server = mcp_tool_list(program_request_sender());
    if (auto fault = check_input_schemas(server)) {
        write_all(STDERR_FILENO, "internal failure: " + *fault + "\n");
        return kInternalFailure;
    }
    try {
        return serve_connection(server, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    } catch (const std::system_error& e) {
        // Threads that cannot be made: the runtime was never built.
        write_all(STDERR_FILENO,
                  std::string("internal failure: Failed building the Runtime: ") + e.what() + "\n");
        return kInternalFailure;
    }
}

}  // namespace kzo::mcp
