/*
 * Carries the result of a download's first record write from the task that does it to whoever must
 * wait for it. The cell holds the outcome, the table finds the cell by token, and the sender sets
 * the outcome and then removes the entry. Waiters share ownership of the cell, so it outlives its
 * entry in the table.
 */
#include "app/core/torrents/ownership/ownership_write.hpp"

#include "app/core/torrents/ownership/ledger.hpp"

namespace kzo::app {

namespace {

// A write task dropped before it said how the write went (a catalogue text).
constexpr std::string_view kChannelClosed = "channel closed";

}  // namespace

void OwnershipWrite::set(Outcome outcome) {
    {
        std::lock_guard hold(mutex_);
        // Setting Pending is ignored as well, so the version goes from 0 to 1 and stays there.
        if (outcome_.state != State::Pending || outcome.state == State::Pending) return;
        outcome_ = std::move(outcome);
        ++version_;
    }
    // Done after the mutex is released, so a woken waiter does not run straight into it.
    changed_.notify_all();
}

OwnershipWrite::Outcome OwnershipWrite::current() const {
    std::lock_guard hold(mutex_);
    return outcome_;
}

std::uint64_t OwnershipWrite::version() const {
    std::lock_guard hold(mutex_);
    return version_;
}

std::optional<engine::RunError> OwnershipWrite::wait() const {
    std::unique_lock hold(mutex_);
    // The condition is tested before sleeping and after each wake, so an outcome set earlier is
    // not missed and a spurious wake does no harm.
    changed_.wait(hold, [&] { return outcome_.state != State::Pending; });
    if (outcome_.state == State::Written) return std::nullopt;
    return outcome_.error;
}

std::shared_ptr<OwnershipWrite> register_ownership_write(OwnershipWrites& table, const std::string& token) {
    auto cell = std::make_shared<OwnershipWrite>();
    std::lock_guard hold(table.mutex);
    table.pending[token] = cell;
    return cell;
}

void forget_ownership_write(OwnershipWrites& table, const std::string& token) {
    std::lock_guard hold(table.mutex);
    table.pending.erase(token);
}

std::optional<engine::RunError> await_ownership_write(OwnershipWrites& table, const std::string& token) {
    std::shared_ptr<OwnershipWrite> cell;
    {
        std::lock_guard hold(table.mutex);
        auto found = table.pending.find(token);
        if (found == table.pending.end()) return std::nullopt;
        // The shared pointer is copied so the wait happens without the table's mutex; otherwise
        // one slow write would block registering and publishing for every token.
        cell = found->second;
    }
    return cell->wait();
}

OwnershipWriteSender::OwnershipWriteSender(std::shared_ptr<OwnershipWrite> cell,
                                           std::shared_ptr<OwnershipWrites> table, std::string token)
    : cell_(std::move(cell)), table_(std::move(table)), token_(std::move(token)) {}

OwnershipWriteSender::~OwnershipWriteSender() {
    // The cell is null after publish or after a move, so only an unused sender reports Closed.
    if (cell_) publish({OwnershipWrite::State::Closed, engine::RunError::Message{kChannelClosed, {}}});
}

void OwnershipWriteSender::publish(OwnershipWrite::Outcome outcome) {
    if (!cell_) return;
    // The outcome is set before the entry goes, so whoever finds no entry does not overtake a
    // write still running.
    cell_->set(std::move(outcome));
    if (table_) {
        std::lock_guard hold(table_->mutex);
        // A newer write registered under the token since is not this task's to take out.
        if (auto found = table_->pending.find(token_);
            found != table_->pending.end() && found->second == cell_)
            table_->pending.erase(found);
    }
    cell_.reset();
    table_.reset();
}

void record_new_torrent_ownership(NewOwnershipInput input, OwnershipWriteSender sender) {
    using State = OwnershipWrite::State;
    if (!input.torrents_folder) {
        sender.publish({State::Failed, engine::RunError::Message{"no data folder", {}}});
        return;
    }
    OwnershipWrite::Outcome outcome{State::Written, {}};
    {
        // The inner scope frees the token's lock before publishing, so a woken waiter can take it
        // at once.
        std::shared_ptr<std::mutex> lock = ownership_lock(input.request.ownership.token);
        std::lock_guard hold(*lock);
        const Ledger ledger = first_ownership_record(input.request, input.existing);
        if (auto written = write_ownership(ledger, *input.torrents_folder); !written)
            outcome = {State::Failed, record_failure(written.error())};
    }
    sender.publish(std::move(outcome));
}

}  // namespace kzo::app
