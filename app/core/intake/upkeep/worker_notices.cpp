#include "app/core/intake/upkeep/worker_notices.hpp"

#include "app/core/ports/app_face.hpp"

#include <mutex>
#include <utility>

namespace kzo::app {

namespace {

struct NoticeList {
    std::mutex mutex;
    std::vector<WorkerNotice> notices;
    std::weak_ptr<AppFace> wake;
};

NoticeList& notice_list() {
    // Process-wide: workers of any owner leave notices the owning thread's next pass takes.
    static NoticeList list;
    return list;
}

}  // namespace

void wake_owning_thread() {
    NoticeList& list = notice_list();
    std::shared_ptr<AppFace> face;
    {
        std::lock_guard lock(list.mutex);
        face = list.wake.lock();
    }
    if (face) face->request_repaint();
}

void post_worker_notice(WorkerNotice notice) {
    {
        NoticeList& list = notice_list();
        std::lock_guard lock(list.mutex);
        list.notices.push_back(std::move(notice));
    }
    // A worker that ends after the pass that started it would otherwise wait for the next input.
    wake_owning_thread();
}

void wake_for_worker_notices(const std::shared_ptr<AppFace>& face) {
    NoticeList& list = notice_list();
    std::lock_guard lock(list.mutex);
    list.wake = face;
}

void post_worker_notice(std::string title, std::string text) {
    post_worker_notice(WorkerNotice{std::move(title), std::move(text)});
}

std::vector<WorkerNotice> take_worker_notices() {
    std::vector<WorkerNotice> taken;
    NoticeList& list = notice_list();
    std::lock_guard lock(list.mutex);
    taken.swap(list.notices);
    return taken;
}

std::optional<WorkerNotice> take_worker_notice() {
    // The older ones are dropped outside the lock, when `taken` goes.
    std::vector<WorkerNotice> taken = take_worker_notices();
    if (taken.empty()) return std::nullopt;
    return std::move(taken.back());
}

}  // namespace kzo::app
