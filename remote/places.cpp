#include "remote/places.hpp"

#include <algorithm>

namespace kzo::remote {

std::shared_ptr<Seat> Places::take(SteadyClock::time_point now) {
    std::shared_ptr<Seat> freed;
    std::shared_ptr<Seat> fresh;
    {
        std::lock_guard lock(mutex_);
        if (seats_.size() >= count_) {
            auto worst = seats_.end();
            for (auto it = seats_.begin(); it != seats_.end(); ++it) {
                const Seat& seat = **it;
                if (seat.phase() == Phase::Working || now - seat.last_progress() < quiet_) continue;
                if (worst == seats_.end() || seat.phase() < (*worst)->phase() ||
                    (seat.phase() == (*worst)->phase() && seat.last_progress() < (*worst)->last_progress()))
                    worst = it;
            }
            if (worst == seats_.end()) return nullptr;
            freed = std::move(*worst);
            seats_.erase(worst);
        }
        seats_.push_back(std::make_shared<Seat>(now));
        fresh = seats_.back();
    }
    // Outside the lock: the connection's callbacks may run here.
    if (freed) freed->given_up().cancel();
    return fresh;
}

void Places::leave(const std::shared_ptr<Seat>& seat) {
    std::lock_guard lock(mutex_);
    std::erase(seats_, seat);
}

std::size_t Places::taken() const {
    std::lock_guard lock(mutex_);
    return seats_.size();
}

}  // namespace kzo::remote
