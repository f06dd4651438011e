#pragma once
// Helpers shared by the localisation tests: a captured log sink, private temporary folders, small language
// tables made from fixture texts, and running a program.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/log_sink.hpp"
#include "i18n/negotiation.hpp"

namespace kzo::i18n::testing {

// Collects every record while it lives; restores the previous sink afterwards.
class LogCapture {
  public:
    struct Entry {
        LogLevel level;
        std::string target;
        std::string message;
    };
    LogCapture() {
        previous_ = set_log_sink([this](const LogRecord& r) {
            entries.push_back({r.level, std::string(r.target), std::string(r.message)});
        });
    }
    ~LogCapture() { set_log_sink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries;

  private:
    LogSink previous_;
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const;

  private:
    std::filesystem::path path_;
};

// A language table over fixture texts ("en" and "pseudo" first, then the given codes in order).
class FixtureTable {
  public:
    explicit FixtureTable(const std::vector<std::pair<std::string, std::string>>& languages);
    const LanguageTable& table() const { return *table_; }
    std::size_t index(std::string_view code) const;  // fails the test when the code is missing
    const std::vector<std::string>& messages() const { return messages_; }

  private:
    std::deque<std::string> texts_;  // stable storage the table's views point into
    std::unique_ptr<const LanguageTable> table_;
    std::vector<std::string> messages_;
};

// The index of a code in a table, or none.
std::optional<std::size_t> find_code(const LanguageTable& table, std::string_view code);

// The texts of the language `code` of `table` with its own number format ("pseudo" with the US one).
TextContext text_context_for(const LanguageTable& table, std::string_view code);

// An environment made of a map, for the functions that read variables.
EnvLookup fake_environment(std::map<std::string, std::string> variables);

struct ProgramResult {
    int exit_code = -1;
    std::string standard_error;
};
// Runs a program with arguments (no shell) and collects its standard error.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace kzo::i18n::testing
