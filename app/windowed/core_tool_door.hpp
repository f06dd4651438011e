/*
 * Declares what the tool windows can ask of the core: apply an answer, start a check, or read and
 * dismiss a notice. The notices come in pairs of a const reader and a non-const method that clears
 * them.
 */
#pragma once
// The door of the tool windows and their notices over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreToolDoor final : public ToolDoor {
  public:
    explicit CoreToolDoor(app::AppCore& core) : core_(core) {}

    void apply_columns_answer(const app::ColumnsAnswer& answer) override;
    void apply_speed_settings(const app::SpeedSettings& values) override;
    void start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                              std::shared_ptr<app::ChecksumCheck> check) override;
    void apply_checksum_answer(const app::ChecksumAnswer& answer) override;
    std::shared_future<bool> open_mail_draft(const std::string& subject, const std::string& body) override;
    // The caller owns the slot and keeps it between calls; the door stores nothing about the
    // lookup.
    std::optional<app::MesaOffer> look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                            std::function<void()> redraw) override;
    // Null when there is nothing to show; the text stays in place until it is taken.
    const app::NoticeText* archive_test_result() const override;
    app::NoticeText take_archive_test_result() override;
    std::optional<std::string> seven_zip_needed() const override;
    void close_seven_zip_notice() override;

  private:
    // Not owned; it has to stay valid as long as the door is used.
    app::AppCore& core_;
};

}  // namespace kzo::window
