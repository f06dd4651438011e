#include "platform/runtime/thread.hpp"

#include <pthread.h>

#include <atomic>

#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"

namespace kzo::platform {

namespace {
// Process-wide: one hook runs at the start of every thread the program starts.
std::atomic<void (*)()> g_start_hook{nullptr};
}  // namespace

void set_thread_start_hook(void (*hook)()) {
    g_start_hook.store(hook);
}

void set_thread_name(std::string_view name) {
    if (void (*hook)() = g_start_hook.load()) hook();
    std::string cut(name.substr(0, kMaxThreadName));
    // Do not leave half of a UTF-8 sequence at the end.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80) != 0) cut.pop_back();
    // No name asked: the thread keeps the one the system started it with.
    if (name.empty()) return;
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string current_thread_name() {
    char buf[32] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

void spawn_named(OwnedThreads& owner, std::string name, std::function<void()> job) {
    if (auto started = owner.start(name, std::move(job)); !started)
        log::warn("kzo::thread",
                  name + ": no thread to run it on: " + platform::thread_start_failure_text(started.error()));
}

}  // namespace kzo::platform
