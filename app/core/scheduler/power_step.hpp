#pragma once
// The queue power step, once per loop pass between the tick's two halves (`run_loop_tick`): queues
// start and stop at their schedule times, running queues start their downloads up to their files at once
// and retry failed ones, a queue that is done carries out its when-done actions, the wake timer follows the
// next queue that wakes the computer, and the computer is kept awake while a waking queue or a download
// runs. The turn-off countdown's deadline is checked here too, so the headless server acts on it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/core/scheduler/keep_awake.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/tick_context.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/core/view/scheduler/scheduler_records.hpp"
#include "model/queue.hpp"
#include "platform/desktop/power.hpp"

namespace kzo::app {

struct TickMemory {
    std::optional<model::Date> last_tick_date;
    std::uint32_t last_tick_seconds = 0;
    bool ticked = false;
};

struct KeepAwakeState {
    bool awaiting = false;
    std::uint64_t last_sent_seq = 0;
    bool held = false;
    std::optional<std::string> reason;
    std::optional<PowerInstant> retry_from;
    std::uint32_t attempts = 0;
    bool logged_keeping = false;
};

struct WakeRequest {
    std::string queue;
    std::chrono::system_clock::time_point utc;
    LocalDateTime local;
    bool operator==(const WakeRequest&) const = default;
};

struct WakeState {
    std::optional<WakeRequest> wanted;
    std::optional<PowerInstant> last_sent;
    std::optional<platform::WakeRefusal> last_error;
    bool wake_set = false;
    // The next wake's wall time, or the local time itself, is not known yet: the set wake stays meanwhile.
    bool resolving = false;
};

// What the power step does to the system; tests replace it. The default turns off through logind, hangs up
// through NetworkManager and sets the "kzo-wake" alarm; in the off-screen test mode turning off and hanging
// up are only logged ("power: would suspend").
class PowerActions {
  public:
    virtual ~PowerActions() = default;
    // The error text of a refusal, or none.
    virtual std::optional<std::string> turn_off(model::TurnOff kind, bool force_close);
    // On its own thread; never waited for.
    virtual void hang_up();
    // None for success, else why the system did not set it.
    virtual std::optional<platform::WakeRefusal> set_wake(std::int64_t at_unix,
                                                          const std::optional<std::string>& queue);
    virtual WakeSupport support() { return wake_timer_support(); }
};

// A turn-off asked of the system on a thread of its own ("turn-off"): a bus call that blocks holds only that
// thread. The power step takes its refusal once it is done.
struct TurnOffCall {
    std::mutex mutex;
    bool done = false;
    std::optional<std::string> refusal;
};

struct PowerState {
    TickMemory memory;
    KeepAwakeState keep;
    WakeState wake;
    TurnOffCountdown countdown;
    std::shared_ptr<TurnOffCall> turning_off;  // none while no turn-off is being asked
    std::shared_ptr<PowerActions> actions = std::make_shared<PowerActions>();
    KeepAwakeController* keep_thread = nullptr;   // the application object's; none: nothing is held
    platform::LocalClock* local_clock = nullptr;  // none: the program's one
};

inline constexpr std::chrono::seconds kRetryPause{30};
inline constexpr std::chrono::seconds kTurnOffDelay{30};

// The running queues start their downloads; a done queue's actions reach the face.
void queue_power_step(const Starter& st, const Tell& tell, TickState& tick, PowerState& power);

// The four inputs of a queue's (or a download's) when-done actions; window thread only.
void when_queue_done(const Store& store, const Tell& tell, TickState& tick, PowerState& power,
                     const WhenDoneActions& actions);
// The countdown's "Turn off now" and "Cancel". The turn-off runs on a worker of `workers`; a refusal reaches
// the notice "Turn off computer" in a later power step.
void turn_off_now(OwnedThreads& workers, TickState& tick, PowerState& power);
void cancel_turn_off(PowerState& power);
// Whole seconds left, rounded up; 0 once the deadline has passed.
std::uint64_t countdown_seconds_left(const TurnOffCountdown& countdown, PowerInstant now);

// The item classes of one pass.
enum class ItemClass : std::uint8_t { Startable, Held, Active, Finished, Failed };
struct ItemState {
    ItemClass cls = ItemClass::Finished;
    std::uint32_t tries = 0;
    PowerInstant failed_at{};
};
std::unordered_map<std::uint64_t, ItemState> queue_item_states(const ListState& list, const JobState& jobs,
                                                               const CommandState& commands,
                                                               const TickState& tick, PowerInstant now);
std::optional<std::string> host_without_www(std::string_view url);

// Stage 4's and stage 3's halves, for the tests of their pacing.
void update_keep_awake(const platform::Clock& clock, PowerState& power,
                       const std::optional<std::string>& reason);
// Gives the hold back and waits at most `wait` for the thread to confirm.
void release_keep_awake(PowerState& power, std::chrono::milliseconds wait);
void update_wake(const platform::Clock& clock, PowerState& power, const std::optional<WakeRequest>& wanted);

}  // namespace kzo::app
