#pragma once
// The questions a torrent start asks before it lets the engine resize and overwrite files the program did
// not make. The start, off the owning thread, queues its question and blocks until it is answered; the
// window takes the oldest one, shows it and answers it. Every question is answered exactly once: a closed
// queue (the program stopping, or no window to ask in) answers every waiting and shown question No and
// declines later ones at once, so no start waits for ever.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kzo::app {

inline constexpr std::string_view kConsentTitle = "Use existing torrent files";

// Where one question's answer lands; the asking start waits on it.
class ConsentSlot {
  public:
    // The first answer counts; later ones are dropped.
    void answer(bool allowed);
    bool wait();
    bool answered() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<bool> answer_;
};

struct ConsentQuestion {
    std::string text;                  // translated, the files' names in it
    std::string title{kConsentTitle};  // English, translated when shown
    std::shared_ptr<ConsentSlot> slot = std::make_shared<ConsentSlot>();
};

class ConsentQueue {
  public:
    // Called after a question is queued (the window's wake).
    void set_wake(std::function<void()> wake);
    // Blocks until the question is answered; false at once while closed.
    bool ask(std::string text);
    // The oldest waiting question, none when none waits.
    std::optional<ConsentQuestion> take_consent_request();
    // Every queued and shown question answered No; later asks are declined at once.
    void close();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::deque<ConsentQuestion> waiting_;
    std::vector<std::weak_ptr<ConsentSlot>> shown_;
    std::function<void()> wake_;
    bool closed_ = false;
};

// Writes the answer into the question's slot, which wakes its start; a second answer is dropped.
void answer_consent(const ConsentQuestion& question, bool allowed);

// The positions of the ticked entries, in order.
std::vector<std::size_t> ticked_indices(const std::vector<bool>& ticks);

}  // namespace kzo::app
