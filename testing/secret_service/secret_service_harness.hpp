#pragma once
// A private session bus (SessionBus), optionally with a real Secret Service (gnome-keyring) on it,
// for the keychain tests. The keyring files, HOME and XDG_RUNTIME_DIR live in one temporary folder.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/session_bus.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

class SecretServiceHarness {
  public:
    // An error is the reason the harness could not start.
    static std::expected<std::unique_ptr<SecretServiceHarness>, std::string> start(bool with_keyring);
    // Why the real Secret Service tests cannot run here (a program is missing), or nothing.
    static std::optional<std::string> missing_programs(bool with_keyring);

    ~SecretServiceHarness();

    const std::string& bus_address() const { return bus_->address(); }
    const std::filesystem::path& folder() const { return folder_.path(); }

    // Locks the default collection over the bus, as the desktop does when the screen locks.
    bool lock_default_collection();
    // The labels of the items that carry these attributes (read straight from the service).
    std::vector<std::string> item_labels(const std::string& service, const std::string& entry);
    // Stops (SIGSTOP) or resumes the bus daemon: a stopped bus accepts connections but never answers.
    void pause_bus();
    void resume_bus();
    // What the daemons wrote, for failure messages.
    std::string logs() const;

  private:
    SecretServiceHarness() : folder_("kzo-keychain") {}
    bool wait_for_keyring(std::string& why);

    TempDir folder_;
    std::unique_ptr<SessionBus> bus_;
    ChildProcess keyring_;
};

}  // namespace kzo::testing
