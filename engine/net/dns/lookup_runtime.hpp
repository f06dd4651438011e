#pragma once
// Where the engine's resolvers run what needs threads of their own, since a client knows only its executor:
// the system's resolver (a fall-back, a local name, a DNS-over-HTTPS server named by host) on the blocking
// pool ("kzo-dns-sys"), and the build of the chosen servers' resolver ("kzo-dns"), which outlives a query
// that gave up on it. The holder of the connection choices makes one (engine::NetworkContext: the core's,
// the console start's) and hands it to every client in its ConnectionSettings; a client handed none makes
// its own. Each resolver keeps it while a look-up runs. The threads start with the first look-up that needs
// them; stop(), or the last holder letting go, ends and joins them. Nothing run on those threads holds it,
// so it is never let go there.

#include <memory>
#include <mutex>

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::net {

class LookupRuntime {
  public:
    LookupRuntime();
    // Lends `borrowed` (a test's runtime): its owner keeps it running and stops it, stop() here only ends
    // the lending.
    explicit LookupRuntime(platform::Runtime& borrowed);
    LookupRuntime(const LookupRuntime&) = delete;
    LookupRuntime& operator=(const LookupRuntime&) = delete;
    // Stops and joins, as stop() does.
    ~LookupRuntime();

    // The runtime, its threads started on the first call; null once stopped.
    platform::Runtime* runtime();
    // Ends the threads and joins them: a system look-up still running first ends within its own limits.
    // A look-up asked after it fails at once. Never from one of its own threads.
    void stop();

  private:
    std::mutex mutex_;
    std::unique_ptr<platform::Runtime> owned_;
    platform::Runtime* borrowed_ = nullptr;
    bool stopped_ = false;
};

// A holder's LookupRuntime as its records carry it: where their look-ups run, not a choice, so two records
// compare equal whatever they carry.
struct HeldLookups {
    std::shared_ptr<LookupRuntime> runtime;
    bool operator==(const HeldLookups&) const { return true; }
};

}  // namespace kzo::net
