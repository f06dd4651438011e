#pragma once
// The phone remote's port with what a test sets: whether there is one, and what its start is handed.

#include <functional>
#include <optional>

#include "app/core/ports/remote_port.hpp"

namespace kzo::app::testing {

class FakeRemotePort final : public RemotePort {
  public:
    struct Calls {
        std::optional<bool> has_remote_control;
        std::function<void(const model::Settings&)> start_remote_control;
    };
    Calls on;

    bool has_remote_control() const override {
        return on.has_remote_control ? *on.has_remote_control : RemotePort::has_remote_control();
    }
    void start_remote_control(const model::Settings& settings) override {
        if (on.start_remote_control) on.start_remote_control(settings);
    }
};

}  // namespace kzo::app::testing
