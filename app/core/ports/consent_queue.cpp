/*
 * Passes a yes-or-no question from a blocked asking thread to whoever takes it, and the answer
 * back through a slot both share. The queue and each slot have their own mutex, and neither is
 * held while the other is taken.
 */
#include "app/core/ports/consent_queue.hpp"

#include <algorithm>

namespace kzo::app {

void ConsentSlot::answer(bool allowed) {
    {
        std::lock_guard hold(mutex_);
        if (answer_) return;
        answer_ = allowed;
    }
    changed_.notify_all();
}

bool ConsentSlot::wait() {
    std::unique_lock hold(mutex_);
    // The predicate also covers an answer given before the wait began, and spurious wake-ups.
    changed_.wait(hold, [&] { return answer_.has_value(); });
    return *answer_;
}

bool ConsentSlot::answered() const {
    std::lock_guard hold(mutex_);
    return answer_.has_value();
}

void ConsentQueue::set_wake(std::function<void()> wake) {
    std::lock_guard hold(mutex_);
    wake_ = std::move(wake);
}

bool ConsentQueue::ask(std::string text) {
    ConsentQuestion question;
    question.text = std::move(text);
    std::function<void()> wake;
    {
        std::lock_guard hold(mutex_);
        // Checked under the lock that queues the question, so close() either finds it in the list
        // or it is declined here.
        if (closed_) return false;
        waiting_.push_back(question);
        wake = wake_;
    }
    // Called unlocked, so the callback may itself take the question.
    if (wake) wake();
    return question.slot->wait();
}

std::optional<ConsentQuestion> ConsentQueue::take_consent_request() {
    std::lock_guard hold(mutex_);
    if (waiting_.empty()) return std::nullopt;
    ConsentQuestion question = std::move(waiting_.front());
    waiting_.pop_front();
    // A slot expires once its asker and every question copy are gone; pruning keeps the list from
    // growing.
    std::erase_if(shown_, [](const std::weak_ptr<ConsentSlot>& slot) { return slot.expired(); });
    shown_.push_back(question.slot);
    return question;
}

void ConsentQueue::close() {
    std::deque<ConsentQuestion> waiting;
    std::vector<std::weak_ptr<ConsentSlot>> shown;
    {
        std::lock_guard hold(mutex_);
        closed_ = true;
        waiting.swap(waiting_);
        shown.swap(shown_);
    }
    for (const ConsentQuestion& question : waiting) question.slot->answer(false);
    // A question answered earlier keeps its first answer.
    for (const std::weak_ptr<ConsentSlot>& held : shown)
        if (auto slot = held.lock()) slot->answer(false);
}

bool ConsentQueue::closed() const {
    std::lock_guard hold(mutex_);
    return closed_;
}

void answer_consent(const ConsentQuestion& question, bool allowed) {
    if (question.slot) question.slot->answer(allowed);
}

std::vector<std::size_t> ticked_indices(const std::vector<bool>& ticks) {
    std::vector<std::size_t> out;
    // Ticks of {true, false, true} give {0, 2}.
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i]) out.push_back(i);
    return out;
}

}  // namespace kzo::app
