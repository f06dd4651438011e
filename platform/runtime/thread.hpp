#pragma once
// Thread naming: Linux keeps at most 15 bytes of a name, so longer names are cut.

#include <functional>
#include <string>
#include <string_view>

namespace kzo::platform {

class OwnedThreads;

inline constexpr std::size_t kMaxThreadName = 15;

// Names the calling thread (cut to 15 bytes at a character boundary); an empty name leaves it unnamed.
void set_thread_name(std::string_view name);
// Called on each thread as it is named (our threads all are, as they start): the crash reporter gives
// every thread its own signal stack there. Null for none.
void set_thread_start_hook(void (*hook)());

// The calling thread's name as the system holds it.
std::string current_thread_name();

// Runs the job on a thread of that name kept by `owner`, which joins it. A thread that cannot be started is
// never fatal: the warning names the thread, then ": no thread to run it on: " and the system's text, and
// the job is dropped.
void spawn_named(OwnedThreads& owner, std::string name, std::function<void()> job);

}  // namespace kzo::platform
