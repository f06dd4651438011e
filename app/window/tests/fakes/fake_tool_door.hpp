#pragma once
// A stand-in for the door of the tool windows and their notices: what a test sets is answered, every ask
// recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeToolDoor : ToolDoor, virtual FakeDoorState {
    FakeToolDoor();
    ~FakeToolDoor() override;

    // The Columns window's answers, applied to the fake's view as the core applies them.
    std::vector<app::ColumnsAnswer> columns_answers;
    void apply_columns_answer(const app::ColumnsAnswer& answer) override {
        columns_answers.push_back(answer);
        (void)app::apply_columns_answer(view, answer);
    }
    // The Speed Limiter settings' answers, written to the fake's settings as the core writes them.
    std::vector<app::SpeedSettings> speed_answers;
    void apply_speed_settings(const app::SpeedSettings& values) override {
        speed_answers.push_back(values);
        edit_settings([&](model::Settings& s) { app::write_speed_settings(s, values); });
    }

    struct ChecksumStart {
        std::filesystem::path file;
        model::Hash expected;
        std::shared_ptr<app::ChecksumCheck> check;
    };
    std::vector<ChecksumStart> checksum_checks;  // finished by the test
    std::vector<app::ChecksumAnswer> checksum_answers;
    void start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                              std::shared_ptr<app::ChecksumCheck> check) override {
        checksum_checks.push_back({file, expected, std::move(check)});
    }
    void apply_checksum_answer(const app::ChecksumAnswer& answer) override {
        checksum_answers.push_back(answer);
        (void)app::apply_checksum_answer(state, answer);
    }

    std::vector<std::pair<std::string, std::string>> mail_drafts;  // subject and body, in order
    bool mail_program = true;                                      // whether a mail program takes them
    std::shared_future<bool> open_mail_draft(const std::string& subject, const std::string& body) override {
        mail_drafts.emplace_back(subject, body);
        std::promise<bool> taken;
        taken.set_value(mail_program);
        return taken.get_future().share();
    }
    // The software renderer's look-up: its answer (none: it runs) and how many times it was asked for.
    std::optional<app::MesaOffer> mesa_answer;
    int mesa_lookups = 0;
    std::optional<app::MesaOffer> look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                            std::function<void()>) override {
        std::lock_guard lock(slot->mutex);
        if (!slot->key && !slot->busy) {
            ++mesa_lookups;
            slot->busy = true;
        }
        if (!mesa_answer) return std::nullopt;
        slot->key = true;
        slot->busy = false;
        slot->answer = *mesa_answer;
        return slot->answer;
    }

    std::optional<app::NoticeText> test_result;
    const app::NoticeText* archive_test_result() const override {
        return test_result ? &*test_result : nullptr;
    }
    app::NoticeText take_archive_test_result() override {
        return std::exchange(test_result, std::nullopt).value_or(app::NoticeText());
    }
    std::optional<std::string> seven_zip;
    int seven_zip_closed = 0;
    std::optional<std::string> seven_zip_needed() const override { return seven_zip; }
    void close_seven_zip_notice() override {
        ++seven_zip_closed;
        seven_zip.reset();
    }
};

}  // namespace kzo::window::testing
