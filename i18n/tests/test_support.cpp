/*
 * Gives the localisation tests a fixed language environment, scratch folders, small language
 * tables, fake variables and a way to run a program. The environment object registers itself while
 * static objects are initialised, so it takes effect before the first test of any binary that
 * links this code. Fixture texts become a table, a code is searched in it, and the index found is
 * what a text context is made with. Running a program borrows a scratch folder of its own to catch
 * the standard error.
 */
#include "i18n/tests/test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "i18n/number_format.hpp"
#include "i18n/regional_settings.hpp"

extern char** environ;

namespace kzo::i18n::testing {

namespace {

// Every test process starts from the same language environment: no interface-language preferences and the
// C locale, which stands for English without regional separators.
class LanguageEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME"})
            ::unsetenv(name);
        ::setenv("LANG", "C.UTF-8", 1);
    }
};

// gtest takes ownership of the object and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const kLanguageEnvironment =
    ::testing::AddGlobalTestEnvironment(new LanguageEnvironment);

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kzo-i18n-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string, not a
    // constant.
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempFolder::~TempFolder() {
    // With an error code a failed removal is dropped rather than thrown, since an exception must
    // not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& content) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << content;
}

FixtureTable::FixtureTable(const std::vector<std::pair<std::string, std::string>>& languages) {
    std::vector<BundleText> bundle;
    for (const auto& [code, text] : languages) {
        // The copy is stored first and the bundle refers to that copy. Appending to a deque leaves
        // its earlier elements where they are; a growing vector would move them and leave views
        // dangling.
        texts_.push_back(text);
        bundle.push_back({code, texts_.back()});
    }
    table_ = LanguageTable::build(bundle, messages_);
}

std::size_t FixtureTable::index(std::string_view code) const {
    auto found = find_code(*table_, code);
    EXPECT_TRUE(found.has_value()) << "no language " << code;
    // The failed expectation does not stop the test, so a missing code goes on with index 0
    // instead of reading an empty optional.
    return found.value_or(0);
}

std::optional<std::size_t> find_code(const LanguageTable& table, std::string_view code) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].code == code) return i;
    }
    return std::nullopt;
}

TextContext text_context_for(const LanguageTable& table, std::string_view code) {
    auto index = find_code(table, code);
    EXPECT_TRUE(index.has_value()) << code;
    std::string tag = code == "pseudo" ? "en-US" : locale_settings_from_name(code).locale_tag;
    return TextContext{
        &table, index.value_or(0),
        std::make_shared<const NumberFormat>(build_number_format(LocaleSettings{tag, {}, {}}))};
}

EnvLookup fake_environment(std::map<std::string, std::string> variables) {
    // The closure owns the map, so it may outlive the caller's. A variable set to "" is found as
    // an empty text; a name outside the map gives none.
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramResult result;
    TempFolder folder;
    std::string error_file = (folder.path() / "stderr").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> storage{program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `storage`, which must be complete by now: a later insertion could
    // move the strings.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Nothing ran: exit_code keeps its default of -1, the value a child ended by a signal gets
    // below.
    if (spawned != 0) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after the child has ended, when its output is complete, and before `folder` is
    // destroyed with the file in it.
    std::ifstream in(error_file, std::ios::binary);
    result.standard_error.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

}  // namespace kzo::i18n::testing
