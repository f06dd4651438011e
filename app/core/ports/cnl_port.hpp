#pragma once
// The Click'n'Load receiver as the core calls on it: started or stopped as the settings say, and the notice
// of a receiver whose server died. This base is the real receiver on 127.0.0.1; a test replaces it. Called on
// the owning thread; the receiver hands its packages to the shared queue on its own thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/ports/service_callbacks.hpp"

namespace kzo::app {

class ClickNLoadPort {
  public:
    virtual ~ClickNLoadPort() = default;

    // Starts the receiver, or stops it when `cnl_on` is false; the error text to show, or none. A stop
    // empties the shared queue.
    virtual std::optional<std::string> start_click_n_load(bool cnl_on, PendingCnl& pending);
    // The notice of a receiver whose server died since the last call ("Click'n'Load stopped: ..."); it then
    // counts as off, and the next merge of settings starts it again.
    virtual std::optional<std::string> click_n_load_stopped();
    // 9666, or KZO_TEST_CNL_PORT in the off-screen test mode.
    std::uint16_t cnl_port = default_cnl_port();
    static std::uint16_t default_cnl_port();

  private:
    std::shared_ptr<void> cnl_receiver_;  // the running receiver, owned here
};

}  // namespace kzo::app
