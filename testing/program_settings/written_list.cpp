/*
 * Hands a test's settings and items to the model's own list writer and reads the file back through
 * the model's own reader. Both functions join the same file name to the folder they are given, so
 * a test passes one folder to both. A failed step comes back as a message with its cause.
 */
#include "testing/program_settings/written_list.hpp"

#include "platform/files/fs_helpers.hpp"

namespace kzo::testing {

std::expected<void, std::string> write_list_in(const std::filesystem::path& data,
                                               const model::Settings& settings,
                                               const std::vector<const model::Item*>& items,
                                               std::uint64_t next_id) {
    model::ListView view;
    view.next_id = next_id;
    view.items = items;
    // The view holds only the address of the caller's settings, which must stay alive until the
    // text is made.
    view.settings = &settings;
    auto text = model::write_list_file(view);
    if (!text) return std::unexpected("the list could not be written: " + text.error().message);
    std::error_code ec;
    // A failure here is not reported by itself: without the folder the write below fails.
    std::filesystem::create_directories(data, ec);
    if (auto written = platform::write_text_file(data / "downloads.json", *text); !written)
        return std::unexpected("cannot write " + (data / "downloads.json").string() + ": " +
                               written.error().text);
    return {};
}

std::expected<model::ListFile, std::string> read_list_in(const std::filesystem::path& data) {
    auto text = platform::read_file(data / "downloads.json");
    if (!text)
        return std::unexpected("cannot read " + (data / "downloads.json").string() + ": " +
                               text.error().text);
    auto list = model::read_list_file(*text);
    if (!list) return std::unexpected("the list does not read: " + list.error().text());
    return std::move(*list);
}

}  // namespace kzo::testing
