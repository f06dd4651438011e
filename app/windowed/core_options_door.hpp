/*
 * Declares the OptionsDoor implementation that the Options window and the category editor work
 * through. Views and other queries answer at once, while tests, lookups and sign-in are started
 * and finish later. The pairing calls belong together: start_remote_pairing or new_pairing_code
 * gives a job, pairing_view shows how things stand, and the job goes back to
 * withdraw_pairing_code.
 */
#pragma once
// The door of the Options window and the category editor over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreOptionsDoor final : public OptionsDoor {
  public:
    // Explicit, so a core is not turned into a door by an implicit conversion.
    explicit CoreOptionsDoor(app::AppCore& core) : core_(core) {}

    app::CategoryEditorState* category_editor() override;
    // Empty when the editor was cancelled or none was open, so a kind in the result means that an
    // edit was applied.
    std::optional<model::CategoryKind> answer_category_editor(bool save) override;
    app::OptionsOpening options_opening() const override;
    std::shared_ptr<platform::Receiver<app::ToolSurvey>> start_tool_survey() override;
    void confirm_options(const model::Settings& at_open, const model::Settings& edited,
                         const app::OptionsTexts& texts) override;
    std::shared_ptr<app::DnsTestSlot> start_dns_test(net::DnsChoice choice,
                                                     std::function<void()> done) override;
    std::shared_ptr<app::ConnectionTestSlot> start_connection_test(const model::Settings& edited,
                                                                   std::vector<net::Adapter> adapters,
                                                                   std::function<void()> done) override;
    // Here the caller makes the slot and keeps its own share to read the result, whereas the DNS
    // and connection tests return theirs.
    void check_7zip_program(std::filesystem::path path,
                            std::shared_ptr<app::SevenZipCheckSlot> slot) override;
    std::shared_ptr<platform::Receiver<app::SevenZipLookup>> start_7zip_lookup() override;
    app::CompleteSnooze completion_snooze() const override;
    void end_completion_snooze() override;
    std::optional<app::RemoteView> remote_view() const override;
    // Null means that there is no remote server. Otherwise a job comes back even when its thread
    // could not start, with done already set.
    std::shared_ptr<app::PairingCodeJob> start_remote_pairing(const model::Settings& edited) override;
    std::optional<app::PairingWindowView> pairing_view() const override;
    std::shared_ptr<app::PairingCodeJob> new_pairing_code() override;
    void withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>& job) override;
    void forget_remote_device(const std::string& id) override;
    std::vector<net::Adapter> network_adapters() const override;
    void play_sound(const std::filesystem::path& file) override;
    app::SignInStore sign_in_store() override;
    bool account_sign_in_listed(const model::DebridAccount& account) override;
    void start_account_sign_in(app::AccountSignInRequest request) override;
    app::BrowserTestRequest browser_test_request(bool advanced) override;

  private:
    // The door has no other state, so a new one can be made for each frame over the same core.
    app::AppCore& core_;
};

}  // namespace kzo::window
