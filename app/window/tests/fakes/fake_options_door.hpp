#pragma once
// A stand-in for the door of the Options window and the category editor: what a test sets is answered, every
// ask recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeOptionsDoor : OptionsDoor, virtual FakeDoorState {
    FakeOptionsDoor();
    ~FakeOptionsDoor() override;

    // The editor the core would keep, read and saved as the core does over `default_folder`.
    std::optional<app::CategoryEditorState> editor;
    std::filesystem::path default_folder = "/home/user/Downloads";
    std::vector<model::CategoryKind> categories_saved;
    int editors_cancelled = 0;
    app::CategoryEditorState* category_editor() override {
        if (!editor) return nullptr;
        if (!editor->loaded && editor->category)
            editor = app::category_editor_for(*live, *editor->category, default_folder);
        return &*editor;
    }
    std::optional<model::CategoryKind> answer_category_editor(bool save) override {
        auto open = std::exchange(editor, std::nullopt);
        if (!open) return std::nullopt;
        if (!save) {
            ++editors_cancelled;
            return std::nullopt;
        }
        model::CategoryKind saved;
        edit_settings(
            [&](model::Settings& s) { saved = app::apply_category_edit(s, *open, default_folder); });
        categories_saved.push_back(saved);
        return saved;
    }

    // Surveys started, and OKs handed over; the fake merges an OK as the core does.
    int tool_surveys = 0;
    std::optional<app::ToolSurvey> survey_answer;  // sent at once when set
    int options_confirmed = 0;
    std::optional<app::RemoteView> remote;          // none: no remote control
    std::optional<model::Settings> remote_runs_on;  // what pairing or Cancel last put into force
    std::vector<net::Adapter> adapters;
    app::SignInStore sign_in = app::SignInStore::Keyring;
    int sign_in_asks = 0;
    app::OptionsOpening options_opening() const override {
        return app::options_opening(*live, folder_of({}));
    }
    app::CompleteSnooze snooze;  // what completion_snooze reads; "Resume now" turns it off
    int snoozes_ended = 0;
    app::CompleteSnooze completion_snooze() const override { return snooze; }
    void end_completion_snooze() override {
        ++snoozes_ended;
        snooze = {};
    }
    std::shared_ptr<platform::Receiver<app::ToolSurvey>> start_tool_survey() override {
        ++tool_surveys;
        auto [tx, rx] = platform::make_channel<app::ToolSurvey>();
        if (survey_answer) tx.send(*survey_answer);
        return std::make_shared<platform::Receiver<app::ToolSurvey>>(std::move(rx));
    }
    void confirm_options(const model::Settings& at_open, const model::Settings& edited,
                         const app::OptionsTexts& texts) override {
        ++options_confirmed;
        const model::Settings built = app::settings_from_options(edited, at_open, texts);
        live = std::make_shared<const model::Settings>(model::merge_edited_settings(*live, at_open, built));
        state.settings_swapped();
    }
    // DNS tests run for real (against a server the test starts) on the name set here.
    int dns_tests = 0;
    std::string dns_test_host = "www.example.test";
    std::shared_ptr<app::DnsTestSlot> start_dns_test(net::DnsChoice choice,
                                                     std::function<void()> done) override {
        ++dns_tests;
        return app::start_dns_test(*dns_threads, std::move(choice), dns_test_host, std::move(done));
    }
    // Proxy tests run for real on the page set here, unless held: then the slot stays empty for the test to
    // fill. The settings the last one was asked with.
    int connection_tests = 0;
    std::string trace_page = "http://127.0.0.1:9/cdn-cgi/trace";
    bool hold_connection_test = false;
    std::shared_ptr<app::ConnectionTestSlot> held_connection_test;
    std::optional<model::Settings> connection_test_settings;
    std::shared_ptr<app::ConnectionTestSlot> start_connection_test(const model::Settings& edited,
                                                                   std::vector<net::Adapter> listed,
                                                                   std::function<void()> done) override {
        ++connection_tests;
        connection_test_settings = edited;
        if (hold_connection_test) return held_connection_test = std::make_shared<app::ConnectionTestSlot>();
        return app::start_connection_test(*dns_threads, app::connection_test_options(edited, listed, nullptr),
                                          trace_page, std::move(done));
    }
    // 7-Zip checks run for real on the picked file; the paths asked, in order.
    std::vector<std::filesystem::path> seven_zip_checks;
    void check_7zip_program(std::filesystem::path path,
                            std::shared_ptr<app::SevenZipCheckSlot> slot) override {
        seven_zip_checks.push_back(path);
        app::start_7zip_check(*dns_threads, std::move(path), std::move(slot));
    }
    // "Find 7-Zip automatically": each look-up's sending end kept for the test to answer (or drop).
    std::vector<platform::Sender<app::SevenZipLookup>> seven_zip_lookups;
    std::shared_ptr<platform::Receiver<app::SevenZipLookup>> start_7zip_lookup() override {
        auto [tx, rx] = platform::make_channel<app::SevenZipLookup>();
        seven_zip_lookups.push_back(std::move(tx));
        return std::make_shared<platform::Receiver<app::SevenZipLookup>>(std::move(rx));
    }
    std::optional<app::RemoteView> remote_view() const override { return remote; }
    std::shared_ptr<app::PairingCodeJob> start_remote_pairing(const model::Settings& edited) override {
        if (!remote) return nullptr;
        remote_runs_on = edited;
        return new_pairing_code();
    }
    // The pairing window's view as a test sets it; codes made and withdrawals counted. A made code is
    // `next_code` with 600 seconds, as the server makes it (a test that fixes the view sets it after).
    std::optional<app::PairingWindowView> pairing;
    std::string next_code = "12345678";
    int codes_made = 0, withdrawals = 0;
    std::optional<app::PairingWindowView> pairing_view() const override { return pairing; }
    std::shared_ptr<app::PairingCodeJob> new_pairing_code() override {
        if (!remote) return nullptr;
        ++codes_made;
        if (pairing) {
            pairing->code = next_code;
            pairing->seconds_left = 599;
            pairing->paired.reset();
        }
        auto job = std::make_shared<app::PairingCodeJob>();
        job->done = true;
        return job;
    }
    void withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>&) override {
        ++withdrawals;
        if (pairing) {
            pairing->code.reset();
            pairing->paired.reset();
        }
    }
    void forget_remote_device(const std::string& id) override {
        if (remote) std::erase_if(remote->devices, [&](const model::Device& d) { return d.id == id; });
    }
    std::vector<net::Adapter> network_adapters() const override { return adapters; }
    void play_sound(const std::filesystem::path& file) override { sounds_played.push_back(file); }
    std::vector<std::filesystem::path> sounds_played;
    app::SignInStore sign_in_store() override {
        ++sign_in_asks;
        return sign_in;
    }
    std::set<std::uint64_t> listed_accounts;  // the accounts whose sign-in entry the store lists
    bool account_sign_in_listed(const model::DebridAccount& account) override {
        return listed_accounts.contains(account.id);
    }
    // The sign-ins the account window started; a test posts their progress into the slots.
    std::vector<app::AccountSignInRequest> account_sign_ins;
    void start_account_sign_in(app::AccountSignInRequest request) override {
        account_sign_ins.push_back(std::move(request));
    }
    // The browser test's lines as a test sets them; "Set it up" counted and ending a set-up at once.
    struct BrowserTestWorld {
        std::mutex mutex;
        std::vector<app::IntegrationLine> lines;
        std::atomic<std::uint64_t> setups{0};
        std::atomic<int> checks{0};
        std::atomic<bool> advanced{false};
    };
    std::shared_ptr<BrowserTestWorld> browser_test = std::make_shared<BrowserTestWorld>();
    bool browser_setup_offered = true;
    app::BrowserTestRequest browser_test_request(bool advanced) override {
        app::BrowserTestRequest r;
        auto world = browser_test;
        r.check = [world](bool a) {
            ++world->checks;
            world->advanced = a;
            std::lock_guard lock(world->mutex);
            return world->lines;
        };
        r.advanced = advanced;
        r.setup_offered = browser_setup_offered;
        r.generation = [world] { return world->setups.load(); };
        r.start_setup = [world] { ++world->setups; };
        r.threads = dns_threads.get();
        return r;
    }
};

}  // namespace kzo::window::testing
