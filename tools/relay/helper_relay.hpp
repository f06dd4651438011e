#pragma once
// The helper runs' relay as the program's wiring owns it: one per program, started the first time a run
// with a bound adapter asks for its address, on a runtime of its own (tools/relay/relay_server.hpp). Each
// network a run was handed gets its own login, so runs started under other settings keep theirs, and a login
// never handed out goes nowhere. The wiring hands it to the runs (tools::RunSettings) and stops it at
// shutdown, after the runs that use it: `stop` (or the destructor) ends its connections and joins its
// threads, and a run that asks later gets an error instead of a relay.

#include <memory>
#include <optional>
#include <string>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::tools {

// The adapter binding and DNS choice one helper run goes out with, as its caller's connection choices gave
// them when it started; each relay connection reads its run's.
struct NetworkSnapshot {
    net::AdapterBinding adapter;
    std::optional<net::DnsChoice> dns;
    bool operator==(const NetworkSnapshot&) const = default;
};

class HelperRelay {
  public:
    HelperRelay();
    ~HelperRelay();
    HelperRelay(const HelperRelay&) = delete;
    HelperRelay& operator=(const HelperRelay&) = delete;

    // "http://kzo<n>:{password}@127.0.0.1:{port}", starting the relay when none runs yet; the login's user
    // name tells the relay which network the connection goes out with. A failed start leaves nothing
    // behind, and the next call tries again; after `stop` every call fails.
    platform::IoResult<std::string> proxy_url(const NetworkSnapshot& network);
    // Ends every relay connection open now (the adapter changed); later ones are not affected. Nothing when
    // the relay has not started.
    void close_connections();
    // Ends the connections and joins the relay's threads; later calls of proxy_url fail.
    void stop();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace kzo::tools
