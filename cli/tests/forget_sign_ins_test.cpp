// `kivodownloadmanager --forget-sign-ins` against a real Secret Service on a private bus.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "model/secrets.hpp"
#include "platform/runtime/process.hpp"
#include "platform/secrets/keychain.hpp"
#include "testing/installed.hpp"
#include "testing/secret_service/secret_service_harness.hpp"
#include "testing/temp_dir.hpp"

namespace {

using kzo::platform::KeychainResult;
using kzo::platform::SecretServiceKeychain;
using kzo::platform::SecretServiceOptions;
using kzo::testing::SecretServiceHarness;

// The status stays -1 when the program could not be run or gave no exit code, so it can't be taken
// for success.
struct SignInRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real program in its own process and collects what it printed. An entry with a value
// sets that variable and std::nullopt removes it. The locale is fixed because the tests compare
// the English messages word for word. If the program can't be run, the test is marked as failed
// and an empty result comes back.
SignInRun forget(const std::string& bus, const std::filesystem::path& data) {
    kzo::platform::ProcessSpec spec;
    spec.program = (std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager").string();
    spec.args = {"--forget-sign-ins"};
    spec.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus},
                        {"KZO_DATA_DIR", data.string()},
                        {"LANG", "C.UTF-8"},
                        {"LC_ALL", "C.UTF-8"},
                        {"LANGUAGE", ""},
                        // The store under test is the harness's keyring, not the tests' store in memory.
                        {"KZO_TEST_KEYCHAIN", std::nullopt}};
    spec.time_limit = std::chrono::seconds(60);
    auto result = kzo::platform::run_process(spec);
    if (!result) {
        ADD_FAILURE() << result.error().text;
        return {};
    }
    return {result->exit_code.value_or(-1), result->out, result->err};
}

TEST(ForgetSignInsProgram, RemovesTheProgramsEntriesAndNoOthers) {
    if (auto missing = SecretServiceHarness::missing_programs(true)) KZO_SKIP_MISSING() << *missing;
    auto harness = SecretServiceHarness::start(true);
    ASSERT_TRUE(harness) << harness.error();
    const std::string bus = (*harness)->bus_address();
    // A new, empty data directory: the program has to find its entries by asking the keychain, as
    // nothing here lists them.
    kzo::testing::TempDir data("forget-data");
    const std::string service(kzo::model::kKeychainService);
    {
        // The store reads the bus from the environment at each call.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        SecretServiceKeychain store(SecretServiceOptions{std::chrono::milliseconds(10000)});
        ASSERT_TRUE(store.write(service, "df-1/proxy", "p", "proxy password")) << (*harness)->logs();
        ASSERT_TRUE(store.write(service, "df-2/debrid/7", "t", "debrid account 7"));
        // Uses the same entry name as the first one on purpose, so a removal that matched names
        // without the service would delete it too.
        ASSERT_TRUE(store.write("Another program", "df-1/proxy", "kept", ""));
    }
    SignInRun first = forget(bus, data.path());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "2 sign-in(s) removed from the keychain\n");
    EXPECT_EQ(first.err, "");
    // Still reaches the private bus, since setenv changed the whole process and not just the block
    // above.
    SecretServiceKeychain store(SecretServiceOptions{std::chrono::milliseconds(10000)});
    // A default-made result is a success holding an empty list, so an error while listing does not
    // pass for an empty store.
    EXPECT_EQ(store.entries(service), KeychainResult<std::vector<std::string>>{});
    auto kept = store.read("Another program", "df-1/proxy");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, std::optional<std::string>("kept"));

    SignInRun again = forget(bus, data.path());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "0 sign-in(s) removed from the keychain\n");

    // A locked store keeps its entries and says why.
    ASSERT_TRUE(store.write(service, "df-1/proxy", "p", ""));
    // The entry has to be written before the lock; it gives the program something it cannot
    // remove.
    ASSERT_TRUE((*harness)->lock_default_collection());
    SignInRun locked = forget(bus, data.path());
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.out, "");
    EXPECT_EQ(locked.err, "Error: the keychain is locked\n");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(ForgetSignInsProgram, NoStoreAtAllIsNothingToForget) {
    kzo::testing::TempDir data("forget-data");
    kzo::testing::TempDir runtime("forget-runtime");
    kzo::platform::ProcessSpec spec;
    spec.program = (std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager").string();
    spec.args = {"--forget-sign-ins"};
    // Closes each way to a session bus: the address is removed, the runtime directory is an empty
    // one without a bus socket, and without DISPLAY D-Bus cannot look for a bus through X11.
    spec.environment = {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                        {"XDG_RUNTIME_DIR", runtime.path().string()},
                        {"DISPLAY", std::nullopt},
                        {"KZO_DATA_DIR", data.path().string()},
                        {"KZO_TEST_KEYCHAIN", std::nullopt}};
    spec.time_limit = std::chrono::seconds(60);
    auto result = kzo::platform::run_process(spec);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->exit_code, 0);
    // Not even the `0 sign-in(s)` line appears: that one is for a store that was reached and held
    // nothing.
    EXPECT_EQ(result->out, "");
    EXPECT_EQ(result->err, "");
}

}  // namespace
