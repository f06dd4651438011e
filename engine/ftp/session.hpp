#pragma once
// A signed-in FTP control connection on our own sockets: plain, implicit TLS or AUTH TLS, directly or
// through a SOCKS proxy, with passive (EPSV, PASV) or active (EPRT, PORT) data connections. Data
// connections under PROT P resume the control connection's TLS session, as servers that insist on session
// reuse require. Every failure is a TransportError: FtpReply for the server's refusals, Net for the rest.
//
// A session and its data connections belong to the executor they were made on; use them from one strand.

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ftp/address.hpp"
#include "engine/ftp/listing.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/net/http/connection_settings.hpp"
#include "engine/net/proxy/proxy_config.hpp"
#include "engine/net/transport_error.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::ftp {

template <class T>
using Result = std::expected<T, net::TransportError>;

// How to reach the server: what the download's options say about connections.
struct FtpRequest {
    platform::Runtime* runtime = nullptr;  // for look-ups on the blocking pool
    net::ConnectionSettings connection;    // its fixed and avoided addresses are not the session's
    bool passive = true;
    platform::CancelToken cancel;
    std::function<void(std::string)> log;  // session notes for the download's log; may be empty
};

struct FtpReply {
    std::uint32_t code = 0;
    std::string text;                // the first line without its code, trimmed
    std::vector<std::string> lines;  // every line as it came, codes included
};

struct FtpFeatures {
    bool mlst = false;
    bool size = false;
    bool mdtm = false;
    bool rest_stream = false;
    bool epsv = false;
    bool utf8 = false;
    std::vector<std::string> auth;
};

class FtpData;

class FtpSession {
  public:
    struct State;

    FtpSession() = default;
    explicit FtpSession(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Sends one command line and reads its reply. A line with CR, LF or NUL is refused before sending.
    asio::awaitable<Result<FtpReply>> command(std::string text);
    const FtpFeatures& features() const;
    // The control connection's far end (the proxy's when the session goes through one).
    asio::ip::address peer() const;
    // SIZE; none when the server gives no size.
    asio::awaitable<Result<std::optional<std::uint64_t>>> size(std::string path);
    // MDTM's time text ("YYYYMMDDhhmmss[.fff]"); none when the server gives none.
    asio::awaitable<Result<std::optional<std::string>>> mdtm(std::string path);
    // REST, a data connection and RETR; a refused REST fails with NoRanges.
    asio::awaitable<Result<std::unique_ptr<FtpData>>> retr(std::string path, std::uint64_t offset);
    // After the data's end: the transfer's final reply (226 or 250).
    asio::awaitable<Result<void>> finish_transfer();
    // Drops a transfer before its end (ABOR, at most 2 s for the replies); false when the session is no
    // longer fit for another command.
    asio::awaitable<bool> abort_transfer(std::unique_ptr<FtpData> data);
    // LIST or MLSD of the current folder (after CWD); the listing body.
    asio::awaitable<Result<std::string>> fetch_listing(bool mlsd);
    // QUIT, waiting at most 2 s; the answer is not used.
    asio::awaitable<void> quit();
    // False once a failure, a time-out or a stop left the control connection in an unknown state.
    bool usable() const;
    explicit operator bool() const { return static_cast<bool>(state_); }

  private:
    std::shared_ptr<State> state_;
};

// One data connection's bytes.
class FtpData {
  public:
    struct State;
    explicit FtpData(std::shared_ptr<State> state);
    ~FtpData();
    FtpData(const FtpData&) = delete;
    FtpData& operator=(const FtpData&) = delete;

    // The next piece; an empty text at the end of the data. A stop gives Cancelled.
    asio::awaitable<Result<std::string>> read(platform::CancelToken cancel);
    void close();

  private:
    std::shared_ptr<State> state_;
};

// A signed-in control connection: connect (through the proxy), TLS as the kind says, the greeting, USER
// and PASS, FEAT, OPTS UTF8 ON when offered, TYPE I.
asio::awaitable<Result<FtpSession>> ftp_connect_folder(FtpAddress address, FtpRequest request);

// The folder's entries by MLSD, else by LIST. A path with a line break fails before anything is sent.
asio::awaitable<Result<std::vector<FtpEntry>>> ftp_list_folder(FtpSession& session, std::string path);

// Whether the server's reply, when the failure is one, says it takes no more connections from us (421, or
// 530 "too many").
bool is_connection_limit(const net::fail::FtpReply* reply);

}  // namespace kzo::ftp
