#pragma once
// The JavaScript runtime handed to yt-dlp: the user's choice, else a usable runtime of the system (Deno,
// Node.js, QuickJS, Bun; each probed once per process and cached), else the program's own Node.js, else its
// own Deno. A system Node.js whose release line has ended counts as too old from that day on.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tools/helpers/install_error.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::tools {

enum class RuntimeKind : std::uint8_t { Deno = 0, Node = 1, QuickJs = 2, Bun = 3 };
enum class RuntimeOrigin : std::uint8_t { Chosen = 0, System = 1, Own = 2 };

std::string_view runtime_word(RuntimeKind kind);          // "deno", "node", "quickjs", "bun"
std::string_view runtime_display_name(RuntimeKind kind);  // "Deno", "Node.js", "QuickJS", "Bun"

struct FoundProgram {
    std::filesystem::path exe;
    std::optional<std::string> version;
    RuntimeOrigin origin = RuntimeOrigin::System;
    RuntimeKind kind = RuntimeKind::Node;
};

struct ProbeOutcome {
    bool works = false;
    std::optional<std::string> version;
};

std::optional<FoundProgram> chosen_runtime(const std::filesystem::path& tools);
std::optional<Installed> managed_node(const std::filesystem::path& tools);
std::optional<Installed> managed_deno(const std::filesystem::path& tools);
std::optional<FoundProgram> managed_runtime(const std::filesystem::path& tools);

bool runtime_minimum(RuntimeKind kind, std::string_view version);
// Candidates of the system in search order, each file once.
std::vector<std::pair<RuntimeKind, std::filesystem::path>> find_system_runtimes();
ProbeOutcome probe_runtime(RuntimeKind kind, const std::filesystem::path& exe);
std::expected<std::optional<std::string>, InstallError> check_runtime(RuntimeKind kind,
                                                                      const ProbeOutcome& outcome,
                                                                      std::int64_t today);
std::int64_t today_day_number();

std::optional<FoundProgram> find_js_runtime(const std::optional<std::filesystem::path>& tools,
                                            std::int64_t today = today_day_number());

// What find_js_runtime would answer, from what earlier searches of this process probed; never runs a
// program. NotKnownYet: a candidate not probed yet comes first, so a search (on a worker) must run.
struct NotKnownYet {
    bool operator==(const NotKnownYet&) const = default;
};
std::variant<FoundProgram, std::nullopt_t, NotKnownYet> cached_js_runtime(
    const std::filesystem::path& tools, std::int64_t today = today_day_number());

// Removes the own Deno once the own Node.js is in place, unless it is chosen, being installed or in use.
void remove_own_deno(const std::filesystem::path& tools);

}  // namespace kzo::tools
