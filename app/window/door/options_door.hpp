#pragma once
// The door of the Options window and the category editor: what they read of the core and ask of it, on the
// window thread. WindowModel hands it out (window_model.hpp); app/windowed/core_options_door.hpp implements
// it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct OptionsDoor {
    virtual ~OptionsDoor() = default;

    // -- cated: the category editor --
    // The category editor open now, its texts read from the settings when first asked; none while closed.
    virtual app::CategoryEditorState* category_editor() = 0;
    // Its answer: saving writes the edit into the settings (saved with the list; the category saved, which
    // the next file names follow), else it is dropped; the editor closes either way.
    virtual std::optional<model::CategoryKind> answer_category_editor(bool save) = 0;

    // -- opt: the Options window --
    // The window's first state, from the live settings and the General category's folder.
    virtual app::OptionsOpening options_opening() const = 0;
    // The "options: tools" survey started once per opening; the window polls the receiving end.
    virtual std::shared_ptr<platform::Receiver<app::ToolSurvey>> start_tool_survey() = 0;
    // OK: the typed numbers read back, only the keys that differ from `at_open` merged over the live
    // settings, what acts outside the record applied, the list saved.
    virtual void confirm_options(const model::Settings& at_open, const model::Settings& edited,
                                 const app::OptionsTexts& texts) = 0;
    // The DNS window's Test of `choice`, run off the window thread; `done` runs on that thread once the
    // result is in the slot.
    virtual std::shared_ptr<app::DnsTestSlot> start_dns_test(net::DnsChoice choice,
                                                             std::function<void()> done) = 0;
    // The Proxy / Socks page's Test with the edited settings and the page's copy of the adapters, run off the
    // window thread; `done` runs on that thread once the answer is in the slot.
    virtual std::shared_ptr<app::ConnectionTestSlot> start_connection_test(const model::Settings& edited,
                                                                           std::vector<net::Adapter> adapters,
                                                                           std::function<void()> done) = 0;
    // The Archives page's check of a program picked as 7-Zip, run off the window thread; the answer lands in
    // `slot`, which wakes the window.
    virtual void check_7zip_program(std::filesystem::path path,
                                    std::shared_ptr<app::SevenZipCheckSlot> slot) = 0;
    // "Find 7-Zip automatically": the look-up on a thread the core owns; the window polls the receiving end.
    virtual std::shared_ptr<platform::Receiver<app::SevenZipLookup>> start_7zip_lookup() = 0;
    // The "Download complete" windows' snooze as it stands now (off once it ran out).
    virtual app::CompleteSnooze completion_snooze() const = 0;
    // "Resume now": the snooze ends at once, whatever the Options window's answer.
    virtual void end_completion_snooze() = 0;
    // The running remote control as the Remote page shows it; none in a program without one.
    virtual std::optional<app::RemoteView> remote_view() const = 0;
    // "Pair a device...": the remote control runs on `edited` and a new pairing code is made, both off the
    // window thread; the job (its end for the window to see), none without a remote control.
    virtual std::shared_ptr<app::PairingCodeJob> start_remote_pairing(const model::Settings& edited) = 0;
    // The pairing window's frame: the addresses and, under the pairing lock, the code still working, its
    // time left and the paired device's name; none without a remote control.
    virtual std::optional<app::PairingWindowView> pairing_view() const = 0;
    // "New code": a new code made off the window thread, replacing the old one at once when made.
    virtual std::shared_ptr<app::PairingCodeJob> new_pairing_code() = 0;
    // The pairing window closed: its code withdrawn (a job still making one makes none) with the paired name.
    virtual void withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>& job) = 0;
    // The paired device forgotten at once (its token refused from now on); Cancel does not bring it back.
    virtual void forget_remote_device(const std::string& id) = 0;
    virtual std::vector<net::Adapter> network_adapters() const = 0;
    // The Sounds page's "Play": the file played as the events play theirs, off the window thread.
    virtual void play_sound(const std::filesystem::path& file) = 0;
    // Where sign-ins are kept; the first ask while the store is untried starts its probe off this thread.
    virtual app::SignInStore sign_in_store() = 0;
    // Whether the store's listing holds the account's sign-in entry (a locked keyring lists its entries).
    virtual bool account_sign_in_listed(const model::DebridAccount& account) = 0;
    // "Add an account": the sign-in run on a thread the core owns, posting into the request's slot.
    virtual void start_account_sign_in(app::AccountSignInRequest request) = 0;
    // The browser test window's opening: `integration_status` checked on threads the core joins, a frame
    // when a check or a host set-up ends; "Set it up" offered to an installed copy outside temporary folders.
    virtual app::BrowserTestRequest browser_test_request(bool advanced) = 0;
};

}  // namespace kzo::window
