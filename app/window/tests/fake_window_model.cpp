/*
 * Builds and ends the fakes, and makes the gathered fake its own set of doors. Its constructor
 * hands set_doors the same object once per family, so a call through any of these doors lands on
 * that one object. The families' records and the single FakeDoorState they share can then be read
 * together.
 */
#include "app/window/tests/fake_window_model.hpp"

namespace kzo::window::testing {

// With copying declared and no move, an rvalue is copied too. The shared_ptr members, such as
// repaints, then point at the same object in both copies.
FakeDoorState::FakeDoorState() = default;
FakeDoorState::FakeDoorState(const FakeDoorState&) = default;
FakeDoorState& FakeDoorState::operator=(const FakeDoorState&) = default;
FakeDoorState::~FakeDoorState() = default;

FakeFileInfoDoor::FakeFileInfoDoor() = default;
FakeFileInfoDoor::~FakeFileInfoDoor() = default;
FakeProgressDoor::FakeProgressDoor() = default;
FakeProgressDoor::~FakeProgressDoor() = default;
FakeOptionsDoor::FakeOptionsDoor() = default;
FakeOptionsDoor::~FakeOptionsDoor() = default;
FakeTorrentDoor::FakeTorrentDoor() = default;
FakeTorrentDoor::~FakeTorrentDoor() = default;
FakeVideoDoor::FakeVideoDoor() = default;
FakeVideoDoor::~FakeVideoDoor() = default;
FakeSchedulerDoor::FakeSchedulerDoor() = default;
FakeSchedulerDoor::~FakeSchedulerDoor() = default;
FakeRssDoor::FakeRssDoor() = default;
FakeRssDoor::~FakeRssDoor() = default;
FakeSetupDoor::FakeSetupDoor() = default;
FakeSetupDoor::~FakeSetupDoor() = default;
FakeQuestionDoor::FakeQuestionDoor() = default;
FakeQuestionDoor::~FakeQuestionDoor() = default;
FakeToolDoor::FakeToolDoor() = default;
FakeToolDoor::~FakeToolDoor() = default;
FakeTrayDoor::FakeTrayDoor() = default;
FakeTrayDoor::~FakeTrayDoor() = default;
FakeMainDoor::FakeMainDoor() = default;
FakeMainDoor::~FakeMainDoor() = default;

FakeWindowModel::FakeWindowModel() {
    // Each `this` converts to a different base. The designators must follow the order in which the
    // struct declares its members.
    set_doors({.file_info = this,
               .progress = this,
               .options = this,
               .torrents = this,
               .videos = this,
               .scheduler = this,
               .feeds = this,
               .setup = this,
               .questions = this,
               .tool_windows = this,
               .tray = this,
               .main_window = this});
}
FakeWindowModel::~FakeWindowModel() = default;

}  // namespace kzo::window::testing
