/*
 * Recognises a plain add, finds the running program's endpoint file, and delivers the request over
 * a loopback socket. The caller goes through plain_add(), endpoint_file() and send_add() in turn,
 * and each can decline with an empty result. send_add() reads and strictly parses the file,
 * connects, checks who listens, and then sends the line with the token. Once sending begins, the
 * result carries an answer line or an errno, which tells it from an add that was not tried.
 */
#include "launcher/handoff.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "ipc/door.hpp"

namespace kzo::launcher {

namespace fs = std::filesystem;

namespace {

// The console's own limits for this exchange.
constexpr int kConnectLimitMs = 500;
constexpr std::size_t kMostEndpointBytes = 64 << 10;

// Lets through what can stand in a JSON string unescaped. A leading '-' would be an option, and
// magnet: is named apart because such links have no "://".
bool plain_address(std::string_view url) {
    if (url.empty() || url.front() == '-') return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
    // A scheme: the word can then be neither a subcommand nor an option's value.
    return url.find("://") != std::string_view::npos || url.starts_with("magnet:");
}

// A file closed on every path.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::optional<std::string> read_small_regular_file(const fs::path& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, before fstat can turn it
    // away.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
        // Tested after each read, so a file that grows meanwhile can't pass the limit by more than
        // one buffer. An empty file gives an empty string, which read_door() refuses.
        if (out.size() > kMostEndpointBytes) return std::nullopt;
    }
}

// Reads a decimal number and moves `at` past it. Ten digits, at most 9999999999, can't overflow 64
// bits; an eleventh stays in the text and makes the caller's next take() fail. "0" is accepted,
// "07" is not.
std::optional<std::uint64_t> digits_at(std::string_view text, std::size_t& at) {
    std::uint64_t value = 0;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 10)
        value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    if (at == start || (text[start] == '0' && at - start > 1)) return std::nullopt;
    return value;
}

// Moves `at` just on a match, so it stays within the text; substr would throw beyond the end.
bool take(std::string_view text, std::size_t& at, std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
}

// Connected to the loopback port within the console's limit; -1 when it is not there.
int connect_door(unsigned port) {
    // Non-blocking, so that connect() returns at once and poll() can keep the time limit.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectLimitMs);
        for (;;) {
            // Worked out anew each round: a signal after 200 ms leaves 300, not another 500.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int n = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                // A failed connect also wakes poll(); SO_ERROR tells it from a made connection.
                int err = 0;
                socklen_t len = sizeof err;
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
            break;
        }
    }
    // Back to blocking: send_add() ends the exchange on any send error but EINTR, so a full
    // buffer's EAGAIN would end it too.
    const int flags = ::fcntl(fd, F_GETFL);
    if (!connected || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<PlainAdd> plain_add(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0] != "add") return std::nullopt;
    PlainAdd add;
    std::optional<std::string> url;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // A second --later or a second address falls through to the refusal, as other options do:
        // `add URL --json` goes to the console.
        if ((a == "--later" || a == "-l") && !add.later)
            add.later = true;
        else if (!url && plain_address(a))
            url = a;
        else
            return std::nullopt;
    }
    if (!url) return std::nullopt;
    add.url = std::move(*url);
    return add;
}

// Nothing is escaped here, so the address must have passed plain_address() and the token must come
// from read_door(); neither lets a quote or backslash through.
std::string add_request_line(const PlainAdd& add, std::string_view token) {
    std::string line = "{\"token\":\"";
    line += token;
    line += "\",\"url\":\"";
    line += add.url;
    line += "\",\"dir\":null,\"name\":null,\"later\":";
    line += add.later ? "true" : "false";
    line +=
        ",\"silent\":false,\"start_queue\":false,\"referer\":null,\"cookies\":null,\"user_agent\":null,"
        "\"final_url\":null,\"size\":null,\"mime\":null,\"post\":null,\"post_type\":null,\"private\":false,"
        "\"proxy\":null,\"proxy_pac\":null,\"proxy_login\":false,\"query\":null,\"api\":null,\"action\":null,"
        "\"ids\":[],\"category\":null,\"queue\":null,\"pair\":false,\"exit\":false,\"startup\":false,"
        "\"hidden\":false,\"show\":null,\"video_page\":null,\"video_title\":null,\"video_lookup\":null,"
        "\"video_poll\":null,\"video_pick\":null,\"panel_hide_site\":null,\"panel_show_site\":null,"
        "\"video_direct\":false,\"show_download\":null,\"links\":[],\"exclude_site\":null,"
        "\"client\":\"console\"}\n";
    return line;
}

std::optional<fs::path> endpoint_file(const fs::path& program) {
    std::error_code ec;
    // Set but empty counts as not set.
    if (const char* given = std::getenv("KZO_DATA_DIR"); given && *given) {
        fs::path folder = fs::absolute(given, ec);
        return (ec ? fs::path(given) : folder) / "ipc.json";
    }
    // A portable folder beside the program decides, after a write test the console makes.
    for (const fs::path& beside : {program, fs::weakly_canonical(program, ec)})
        if (beside.has_parent_path() && fs::is_directory(beside.parent_path() / "data", ec))
            return std::nullopt;
    fs::path home;
    // A relative XDG_DATA_HOME is passed over in favour of HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        home = xdg;
    else if (const char* user = std::getenv("HOME"); user && *user)
        home = fs::path(user) / ".local/share";
    else
        return std::nullopt;
    const fs::path folder = home / "kivodownloadmanager";
    // A folder not made yet may be an older name's to move: the console's work.
    (void)fs::symlink_status(folder, ec);
    if (ec) return std::nullopt;
    return folder / "ipc.json";
}

// Takes one exact form, such as {"port":4100,"token":"0a1f","pid":77} with at most one line feed
// after it. Other spacing, member order or upper-case hex gives none.
std::optional<Door> read_door(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::size_t at = 0;
    Door door;
    if (!take(text, at, "{\"port\":")) return std::nullopt;
    const auto port = digits_at(text, at);
    // Checked before the port is narrowed to 16 bits, where 65536 would turn into 0.
    if (!port || *port == 0 || *port > 65535 || !take(text, at, ",\"token\":\"")) return std::nullopt;
    const std::size_t token_start = at;
    while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || (text[at] >= 'a' && text[at] <= 'f')))
        ++at;
    if (at == token_start || at - token_start > 256) return std::nullopt;
    door.token = std::string(text.substr(token_start, at - token_start));
    if (!take(text, at, "\",\"pid\":")) return std::nullopt;
    const auto pid = digits_at(text, at);
    // Ten digits can exceed 32 bits, so the range is checked before the cast below. The last test
    // refuses text after the brace.
    if (!pid || *pid > 0xFFFFFFFFu || !take(text, at, "}") || at != text.size()) return std::nullopt;
    door.port = static_cast<unsigned>(*port);
    door.pid = static_cast<std::uint32_t>(*pid);
    return door;
}

Exchange send_add(const PlainAdd& add, const fs::path& endpoint) {
    const std::optional<std::string> text = read_small_regular_file(endpoint);
    const std::optional<Door> door = text ? read_door(*text) : std::nullopt;
    if (!door) return {};
    Fd socket(connect_door(door->port));
    if (socket.get() < 0) return {};
    // A stale file's port may be anyone's: the token goes only to the program's own listener.
    if (ipc::listener_doubt(door->pid, static_cast<std::uint16_t>(door->port))) return {};
    const std::string line = add_request_line(add, door->token);
    Exchange exchange;
    // Set before the first byte leaves, so a line that breaks off halfway is reported with its
    // errno and doesn't look untried.
    exchange.sent = true;
    for (std::size_t done = 0; done < line.size();) {
        // May take just part of the line, hence the loop. With MSG_NOSIGNAL a closed peer gives
        // EPIPE instead of a SIGPIPE that would end the launcher.
        const ssize_t n = ::send(socket.get(), line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            exchange.error = n < 0 ? errno : EIO;
            return exchange;
        }
        done += static_cast<std::size_t>(n);
    }
    ipc::AnswerRead answer = ipc::read_answer(
        socket.get(), ipc::answer_bounds(false, std::chrono::seconds(ipc::kHandoverWaitSeconds)));
    if (answer.error != 0)
        exchange.error = answer.error;
    else
        exchange.line = std::move(answer.line);
    return exchange;
}

}  // namespace kzo::launcher
