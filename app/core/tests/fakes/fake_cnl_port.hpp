#pragma once
// The Click'n'Load port with the start a test sets: left empty, the real receiver starts as the settings say.

#include <functional>
#include <optional>

#include "app/core/ports/cnl_port.hpp"

namespace kzo::app::testing {

class FakeClickNLoadPort final : public ClickNLoadPort {
  public:
    struct Calls {
        std::function<std::optional<cnl::CnlFailure>(bool cnl_on, PendingCnl&)> start_click_n_load;
    };
    Calls on;

    std::optional<cnl::CnlFailure> start_click_n_load(bool cnl_on, PendingCnl& pending) override {
        return on.start_click_n_load ? on.start_click_n_load(cnl_on, pending)
                                     : ClickNLoadPort::start_click_n_load(cnl_on, pending);
    }
};

}  // namespace kzo::app::testing
