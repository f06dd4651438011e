#pragma once
// The door of the tool windows and their notices: what they read of the core and ask of it, on the window
// thread. WindowModel hands it out (window_model.hpp); app/windowed/core_tool_door.hpp implements it over the
// core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct ToolDoor {
    virtual ~ToolDoor() = default;

    // -- other: the Columns and Speed Limiter windows --
    // The Columns window's OK: a reset first when pressed there, then its order and ticks ("File Name"
    // shown).
    virtual void apply_columns_answer(const app::ColumnsAnswer& answer) = 0;
    // The Speed Limiter settings' OK: the five values written and saved, the running downloads' rates
    // applied again; whether the limiter is on stays.
    virtual void apply_speed_settings(const app::SpeedSettings& values) = 0;

    // -- tools1: tool windows --
    // Starts hashing `file` for a Verify checksum window's check, whose outcome lands in `check`.
    virtual void start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                                      std::shared_ptr<app::ChecksumCheck> check) = 0;
    // A closed Verify checksum window's checksum stored on its download (logged, the list saved).
    virtual void apply_checksum_answer(const app::ChecksumAnswer& answer) = 0;

    // -- tools2: the help and renderer windows --
    // Opens a mail draft in the mail program; the future tells whether the program took it.
    virtual std::shared_future<bool> open_mail_draft(const std::string& subject, const std::string& body) = 0;
    // The software renderer window's look-up of Mesa's driver (the system's, else the package that brings
    // it), asked once per slot on an "asked" thread; none while it runs, and `redraw` asks for a pass then.
    using MesaLookup = app::Question<bool, app::MesaOffer>;
    virtual std::optional<app::MesaOffer> look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                                    std::function<void()> redraw) = 0;

    // -- notices: the archives' notices --
    // The text of an archive test the user asked for, none while none waits; taken once the notice window
    // is free to show it.
    virtual const app::NoticeText* archive_test_result() const = 0;
    virtual app::NoticeText take_archive_test_result() = 0;
    // The archive whose extraction needs 7-Zip, none while its notice is not wanted; the notice closed.
    virtual std::optional<std::string> seven_zip_needed() const = 0;
    virtual void close_seven_zip_notice() = 0;
};

}  // namespace kzo::window
