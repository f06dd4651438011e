#pragma once
// The open Options window's state: the opening copies and number texts (app/core/options), the page shown,
// the lists' selections, the survey's receiving end and what it found, and the one sub-window a page asked
// for. A page only sets the request; the sub-window host shows its window in the same frame and keeps it
// while the window stays open, so a request keeps OK blocked until its window answers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/core/view/jobs.hpp"
#include "app/core/view/options.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindows/site_rules_dialog.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "platform/runtime/channel.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

// The thirteen sub-windows a page may ask for, each with what it starts from.
struct OptionsSubwindow {
    enum class Kind : std::uint8_t {
        Login,             // "opt-login"
        Exception,         // "opt-exception"
        Panels,            // "opt-panels"
        Keys,              // "opt-keys"
        Progress,          // "opt-progress"
        Test,              // "opt-test"
        Addresses,         // "opt-addresses"
        Dns,               // "opt-dns"
        Account,           // "opt-account"
        Pair,              // "opt-pair"
        ArchivePasswords,  // "opt-archive-passwords"
        SiteRules,         // "opt-site-rules"
        AllowedCerts,      // "opt-allowed-certs"
    };
    Kind kind = Kind::Login;
    std::optional<std::size_t> row;  // the edited row, none for a new one
    std::string host;                // Exception: the server; Login: the site
    std::string text;                // Exception: the count; Addresses: one address a line
    std::string began;               // Exception: the server of the edited entry as it was
    app::DnsDialogState dns;         // Dns
    app::LoginDialogState login;     // Login
    RowListState certs;              // AllowedCerts: the list's view
    app::PanelsRequest panels;       // Panels
    SiteRulesWindow rules;           // SiteRules: the rows, the list's view and the editor

    // Account: the service, the texts, the sign-in's slot and its stop flag.
    app::AccountDialogState account;
    // Test: made by the door in the window's first frame, from the switch in `text`.
    std::shared_ptr<app::BrowserTestRequest> test;
    // Pair: the job making the window's code (none without a remote control).
    std::shared_ptr<app::PairingCodeJob> pairing;
    bool operator==(const OptionsSubwindow&) const = default;
};

// The window id of a kind ("opt-dns" ...).
std::string_view options_subwindow_id(OptionsSubwindow::Kind kind);

struct OptionsState {
    app::OptionsOpening open;  // edited copy, copy at open, number texts, folder text
    std::size_t page = 0;
    RowListState exceptions;  // the Connection page's per-server counts
    RowListState logins;      // the Sites Logins page
    std::optional<std::size_t> login_row, account_row, device_row;
    std::size_t category = 0;
    // The category editor asked for by "New" (no category) or "Edit...": asked, opened, and the editor's
    // close count when it was asked, so its answer is told from an earlier one.
    bool editor_asked = false, editor_opened = false;
    std::optional<model::CategoryKind> editor_category;
    std::uint64_t editor_closes = 0;
    bool restore_prompt = false;  // "Restore the built-in categories" asks its Yes/No question
    std::optional<OptionsSubwindow> request;
    app::CompleteSnooze snooze;   // copied from the core every frame
    bool resume_snooze = false;   // "Resume now": the core ends the snooze after the frame
    host::ChooserRunner chooser;  // the folder pickers' runner: the desktop's unless a test gives one
    // The "options: tools" survey: shared, as the state is kept in the context's memory.
    std::shared_ptr<platform::Receiver<app::ToolSurvey>> survey;
    std::optional<app::ToolSurvey> found;
    bool seven_zip_by_hand = false, cookie_browser_by_hand = false;
    // The Archives page's check of a picked 7-Zip while it runs, and whether the last one refused it.
    std::shared_ptr<app::SevenZipCheckSlot> seven_zip_check;
    bool seven_zip_rejected = false;
    // "Find 7-Zip automatically": the look-up's receiving end until it answers; an accepted pick drops it.
    std::shared_ptr<platform::Receiver<app::SevenZipLookup>> seven_zip_lookup;
    // The Remote page: its adapters' copy and when it was read; the devices list.
    std::vector<net::Adapter> adapters;
    std::optional<std::chrono::steady_clock::time_point> adapters_read;
    // The Proxy / Socks page's Test: the slot of the last one asked, none before the first.
    std::shared_ptr<app::ConnectionTestSlot> proxy_test;
    RowListState devices;
    RowListState accounts;  // the Accounts page
    // The General page: the shortcut recorder is listening; the browsers list's view.
    bool hotkey_recording = false;
    // The shortcut the edited text names is the one the desktop refused (another program holds it).
    bool hotkey_in_use = false;
    RowListState browser_list;
    RowListState sounds;  // the Sounds page's events
    // This frame's Enter opened a row's file dialog: it is not the window's OK.
    bool enter_taken = false;
    // The Regional page's example time; none: the local time now (tests give a fixed one).
    std::function<std::optional<app::LocalDateTime>()> local_time;
};

}  // namespace kzo::window
