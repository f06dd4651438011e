#pragma once
// The program's own list write, held back until a test lets the writes go: so a test can look at what
// is (not) answered while a write is still on its way, whatever the machine's speed.

#include <condition_variable>
#include <mutex>

#include "model/savers.hpp"

namespace kzo::app::testing {

struct HeldWrites {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void let_go() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    // Writes that start from now on wait again for `let_go`.
    void hold() {
        const std::lock_guard lock(mutex);
        open = false;
    }
    model::WriteFunction around(model::WriteFunction write) {
        return [this, write = std::move(write)](const model::SaveJob& job, const model::FileSaver& saver) {
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return open; });
            lock.unlock();
            return write(job, saver);
        };
    }
};

}  // namespace kzo::app::testing
