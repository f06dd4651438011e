#pragma once
// The system port with the calls a test sets: a call left empty does what the port's default does. The two
// deleter calls run on the deleter's thread, so what they record needs its own lock.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/system_port.hpp"

namespace kzo::app::testing {

class FakeSystemPort final : public SystemPort {
  public:
    using Path = std::filesystem::path;
    struct Calls {
        std::function<std::optional<model::CategoryKind>(std::string_view name)> category_for_file_name;
        std::function<std::optional<platform::IoError>(const Path&)> remove_file;
        std::function<void(const std::vector<DeletionFailure>&)> report_deletion_failures;
    };
    Calls on;

    std::optional<model::CategoryKind> category_for_file_name(std::string_view name) override {
        return on.category_for_file_name ? on.category_for_file_name(name)
                                         : SystemPort::category_for_file_name(name);
    }
    // A test's call is handed the file's path (and may remove it by that).
    std::optional<platform::IoError> remove_file(const FileToRemove& file) override {
        return on.remove_file ? on.remove_file(file.path) : SystemPort::remove_file(file);
    }
    void report_deletion_failures(AppFace* face, const std::vector<DeletionFailure>& failures) override {
        on.report_deletion_failures ? on.report_deletion_failures(failures)
                                    : SystemPort::report_deletion_failures(face, failures);
    }
};

}  // namespace kzo::app::testing
