#pragma once
// The identity requests are sent with when nothing else asks for one.

#include <string>

namespace kzo::net {

// A browser-style User-Agent, made once per process.
const std::string& default_user_agent();

}  // namespace kzo::net
