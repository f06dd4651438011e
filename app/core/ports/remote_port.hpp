#pragma once
// The phone remote control as the core calls on it: whether there is one (the core then keeps a sender of
// its request channel for it) and its start with the settings. The default is a program without one.

#include "model/settings.hpp"

namespace kzo::app {

class RemotePort {
  public:
    virtual ~RemotePort() = default;

    virtual bool has_remote_control() const { return false; }
    virtual void start_remote_control(const model::Settings& /*settings*/) {}
};

}  // namespace kzo::app
