#pragma once
// The Click'n'Load receiver as the core calls on it: started or stopped as the settings say, and the notice
// of a receiver whose server died. This base is the real receiver on 127.0.0.1; a test replaces it. Called on
// the owning thread; the receiver hands its packages to the shared queue on its own thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/ports/app_face.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "cnl/receiver.hpp"

namespace kzo::app {

class ClickNLoadPort {
  public:
    virtual ~ClickNLoadPort() = default;

    // Starts the receiver, or stops it when `cnl_on` is false; why it does not run, or none. A stop
    // empties the shared queue.
    virtual std::optional<cnl::CnlFailure> start_click_n_load(bool cnl_on, PendingCnl& pending);
    // Why a receiver whose server died since the last call stopped; it then counts as off, and the next
    // merge of settings starts it again.
    virtual std::optional<cnl::CnlFailure> click_n_load_stopped();
    // 9666, or KZO_TEST_CNL_PORT in the off-screen test mode.
    std::uint16_t cnl_port = default_cnl_port();
    static std::uint16_t default_cnl_port();

  private:
    std::shared_ptr<void> cnl_receiver_;  // the running receiver, owned here
};

// The "Click'n'Load" notice of why the receiver does not run, worded as it is shown and logged.
Notice click_n_load_notice(cnl::CnlFailure failure);

}  // namespace kzo::app
