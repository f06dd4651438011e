/*
 * Runs the same kinds of checks against an in-memory keychain and a Secret Service client, and
 * pins how default_keychain() chooses between stores. Results are compared as whole KeychainRead
 * or KeychainResult values, so a wrong error fails a test just as a wrong secret does. The client
 * is first pointed at buses that are absent, lack the service or never answer, then at a real
 * service that the RealSecretService fixture starts. The environment and the default store are
 * process-wide, so ScopedEnv limits the first to a scope, and the DefaultKeychain tests reset the
 * second before they look at what the environment selects.
 */
#include "platform/secrets/keychain.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <thread>

#include "platform/files/tests/temp_folder.hpp"
#include "testing/installed.hpp"
#include "testing/secret_service/secret_service_harness.hpp"

using namespace kzo::platform;
using kzo::platform::test_helpers::TempFolder;
using kzo::testing::SecretServiceHarness;

namespace {

constexpr std::string_view kService = "kivodownloadmanager";
// The entry holds slashes of its own, the same character that keychain_item_label puts between
// service and entry, so the tests also cover a name that contains the separator.
constexpr std::string_view kEntry = "a1b2c3/debrid/7";

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
  public:
    // A null `value` clears the variable. That differs from "", which sets it to empty text;
    // NoBusMeansNoKeychain uses both.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // buffer that getenv points into.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A copy would put the old value back a second time, perhaps over a value set in between.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // Guards for one name can be nested as long as they end in reverse order, which block scope
    // gives. LooksTheBusUpAgainOnEachCall relies on this to get the fixture's bus address back.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard. The callers pass string
    // literals.
    const char* name_;
    // Empty means the variable was not set before, so the destructor unsets it instead of leaving
    // an empty value behind.
    std::optional<std::string> old_;
};

// A read has three outcomes: a value holding text, a value holding nothing, and an error. These
// three helpers build one each, for comparison with what read returns.
KeychainRead found(std::string text) {
    return std::optional<std::string>(std::move(text));
}
// A missing entry is a success with an empty optional, so it differs both from a stored empty
// secret, found(""), and from a failure.
KeychainRead not_found() {
    return std::optional<std::string>{};
}
KeychainRead failed(KeychainError error) {
    return std::unexpected(std::move(error));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The in-memory fake

TEST(MemoryKeychain, WritesReadsOverwritesAndRemoves) {
    MemoryKeychain store;
    EXPECT_EQ(store.read(kService, kEntry), not_found());
    ASSERT_TRUE(store.write(kService, kEntry, "first", "debrid account 7"));
    EXPECT_EQ(store.read(kService, kEntry), found("first"));
    ASSERT_TRUE(store.write(kService, kEntry, "second", "renamed"));
    EXPECT_EQ(store.read(kService, kEntry), found("second"));
    // Overwriting replaces the description together with the secret, and the entry count below
    // stays at one.
    EXPECT_EQ(store.peek(kService, kEntry)->description, "renamed");
    EXPECT_EQ(store.size(), 1u);
    ASSERT_TRUE(store.remove(kService, kEntry));
    EXPECT_EQ(store.read(kService, kEntry), not_found());
    // Removing what is not there is not an error.
    EXPECT_TRUE(store.remove(kService, kEntry));
}

TEST(MemoryKeychain, ListsTheEntriesOfOneService) {
    MemoryKeychain store;
    // A default-built result holds an empty vector, so a service without entries is a success and
    // not an error.
    EXPECT_EQ(store.entries(kService), KeychainResult<std::vector<std::string>>{});
    store.put(kService, "df-1/proxy", "a");
    store.put(kService, kEntry, "b");
    store.put("other", "x/y", "c");
    // The order of the names is left open, and "x/y" is missing because it belongs to the other
    // service.
    EXPECT_THAT(*store.entries(kService), testing::UnorderedElementsAre("df-1/proxy", std::string(kEntry)));
    store.set_mode(MemoryKeychain::Mode::Locked);
    EXPECT_EQ(store.entries(kService), std::unexpected(KeychainError::locked()));
}

TEST(MemoryKeychain, ServiceAndEntryAreSeparateParts) {
    // "a" + "b/c" and "a/b" + "c" would be one key if the two were joined into one text.
    MemoryKeychain store;
    ASSERT_TRUE(store.write("a", "b/c", "one", ""));
    ASSERT_TRUE(store.write("a/b", "c", "two", ""));
    EXPECT_EQ(store.read("a", "b/c"), found("one"));
    EXPECT_EQ(store.read("a/b", "c"), found("two"));
    EXPECT_EQ(store.read("other", "b/c"), not_found());
}

TEST(MemoryKeychain, RecordsEveryReadInOrder) {
    MemoryKeychain store;
    store.put(kService, kEntry, "s");
    EXPECT_EQ(store.read_count(), 0u);  // put and peek are not reads
    (void)store.peek(kService, kEntry);
    EXPECT_EQ(store.read_count(), 0u);
    (void)store.read(kService, kEntry);
    (void)store.read("other", "x/y");
    store.set_mode(MemoryKeychain::Mode::NoKeychain);
    (void)store.read(kService, "p/q");  // failed reads were still asked for
    using Access = MemoryKeychain::Access;
    // Each record holds the service and the entry asked for, whether the read found a secret (the
    // first), found nothing (the second) or failed (the third).
    EXPECT_THAT(store.reads(),
                testing::ElementsAre(Access{std::string(kService), std::string(kEntry)},
                                     Access{"other", "x/y"}, Access{std::string(kService), "p/q"}));
    store.clear_reads();
    EXPECT_EQ(store.read_count(), 0u);
}

TEST(MemoryKeychain, ModesFailEveryCallWithTheirError) {
    // One failing mode with the kind and text that read, write and remove must all report.
    struct Case {
        MemoryKeychain::Mode mode;
        KeychainErrorKind kind;
        std::string_view text;
    };
    const Case cases[] = {
        {MemoryKeychain::Mode::NoKeychain, KeychainErrorKind::NoKeychain, "no keychain"},
        {MemoryKeychain::Mode::Locked, KeychainErrorKind::Locked, "the keychain is locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        MemoryKeychain store;
        // Seeded while the store still works, so the last check of the loop can tell whether a
        // refused write or remove changed anything.
        store.put(kService, kEntry, "kept");
        store.set_mode(c.mode);
        const KeychainError expected{c.kind, std::string(c.text)};
        EXPECT_EQ(store.read(kService, kEntry), failed(expected));
        EXPECT_EQ(store.write(kService, kEntry, "new", ""), std::unexpected(expected));
        EXPECT_EQ(store.remove(kService, kEntry), std::unexpected(expected));
        // Nothing changed underneath, and the store works again once available.
        store.set_mode(MemoryKeychain::Mode::Available);
        EXPECT_EQ(store.read(kService, kEntry), found("kept"));
    }
}

TEST(MemoryKeychain, ReadAndWriteFailuresCarryTheirText) {
    MemoryKeychain store;
    store.put(kService, kEntry, "kept");
    // This fails writes alone, unlike a mode, which fails reads and removals too.
    store.set_write_failure("disk on fire");
    EXPECT_EQ(store.write(kService, kEntry, "new", ""),
              std::unexpected(KeychainError::other("disk on fire")));
    // peek shows the stored secret without counting as a read. The refused write is not in
    // writes(), whereas a failed read does appear in reads().
    EXPECT_EQ(store.peek(kService, kEntry)->secret, "kept");
    EXPECT_TRUE(store.writes().empty());
    EXPECT_EQ(store.read(kService, kEntry), found("kept"));  // reads still work

    store.set_read_failure("bus error");
    EXPECT_EQ(store.read(kService, kEntry), failed(KeychainError::other("bus error")));
    // An empty optional switches the failure off again. Both are cleared here, so the write and
    // read below must succeed.
    store.set_read_failure(std::nullopt);
    store.set_write_failure(std::nullopt);
    EXPECT_TRUE(store.write(kService, kEntry, "new", ""));
    EXPECT_EQ(store.read(kService, kEntry), found("new"));
}

TEST(MemoryKeychain, StoredBytesThatAreNotUtf8AreAnError) {
    MemoryKeychain store;
    // The byte 0xFF cannot occur in UTF-8. put takes it as it is, and the error appears when the
    // entry is read.
    store.put(kService, kEntry, "ab\xff");
    EXPECT_EQ(store.read(kService, kEntry), failed(KeychainError::other("not UTF-8")));
    store.put(kService, kEntry, "p\xC3\xA4ss");  // UTF-8 beyond ASCII is fine
    EXPECT_EQ(store.read(kService, kEntry), found("p\xC3\xA4ss"));
}

TEST(MemoryKeychain, ManyThreadsAtOnce) {
    MemoryKeychain store;
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread keeps to its own entry, so a read must return exactly what that thread wrote
        // last. What the threads share is the store itself.
        threads.emplace_back([&store, t] {
            const std::string entry = "p/" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                // A failed ASSERT returns from this lambda only, so it ends one thread's loop and
                // not the test.
                ASSERT_TRUE(store.write(kService, entry, std::to_string(i), ""));
                ASSERT_EQ(store.read(kService, entry), found(std::to_string(i)));
            }
        });
    }
    // Destroying a jthread joins it, so the totals below are taken when no thread is running.
    threads.clear();
    EXPECT_EQ(store.size(), 8u);
    // Eight threads with 200 reads each make 1600, so a count lost to a race would show here.
    EXPECT_EQ(store.read_count(), 8u * 200u);
}

// ---------------------------------------------------------------------------------------------------------
// Choosing the store

TEST(DefaultKeychain, SetterWinsAndResetGoesBackToSecretService) {
    // Cleared so that a value from the surrounding environment cannot select another store after
    // the reset below.
    ScopedEnv env("KZO_TEST_KEYCHAIN", nullptr);
    auto fake = std::make_shared<MemoryKeychain>();
    set_default_keychain(fake);
    EXPECT_EQ(default_keychain(), fake);
    set_default_keychain(nullptr);
    const auto normal = default_keychain();
    EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(normal.get()), nullptr);
    EXPECT_EQ(default_keychain(), normal);  // one shared store
}

TEST(DefaultKeychain, NoneIsAStoreThatIsNeverThere) {
    // The variable is in place before the reset, so the test holds whether the choice is made
    // during the reset or on the next default_keychain() call.
    ScopedEnv env("KZO_TEST_KEYCHAIN", "none");
    set_default_keychain(nullptr);
    const auto store = default_keychain();
    auto written = store->write(kService, kEntry, "kept?", "");
    // The refused write is visible to the caller; a secret is not dropped as if it had been
    // stored.
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, KeychainErrorKind::NoKeychain);
    EXPECT_EQ(default_keychain(), store);
}

TEST(DefaultKeychain, EnvironmentSelectsOneSharedFake) {
    ScopedEnv env("KZO_TEST_KEYCHAIN", "memory");
    set_default_keychain(nullptr);
    const auto store = default_keychain();
    ASSERT_NE(dynamic_cast<MemoryKeychain*>(store.get()), nullptr);
    ASSERT_TRUE(store->write(kService, kEntry, "shared", ""));
    // Written through one pointer and read through a second call, so both calls must reach the
    // same store.
    EXPECT_EQ(default_keychain()->read(kService, kEntry), found("shared"));
    // The setter still wins over the environment.
    auto other = std::make_shared<MemoryKeychain>();
    set_default_keychain(other);
    EXPECT_EQ(default_keychain(), other);
    // Drops `other`, so that it does not stay the default store for tests that run later in this
    // process.
    set_default_keychain(nullptr);
}

TEST(KeychainLabel, NamesTheEntryAndItsDescription) {
    // With an empty description the label ends after the entry, without a pair of empty brackets.
    EXPECT_EQ(keychain_item_label("svc", "pre/debrid/7", ""), "svc/pre/debrid/7");
    EXPECT_EQ(keychain_item_label("svc", "pre/proxy", "proxy password"), "svc/pre/proxy (proxy password)");
}

// ---------------------------------------------------------------------------------------------------------
// The Secret Service without one to talk to

TEST(SecretServiceKeychain, NoBusMeansNoKeychain) {
    TempFolder runtime;  // an XDG_RUNTIME_DIR without a "bus" socket
    ScopedEnv dir("XDG_RUNTIME_DIR", runtime.path().c_str());
    // Without an address GLib tries the "bus" socket in XDG_RUNTIME_DIR and then may start a bus
    // through the X display. Both ways are closed, so a desktop session on the machine cannot
    // answer.
    ScopedEnv display("DISPLAY", nullptr);
    const std::string missing_socket = "unix:path=" + (runtime.path() / "nothing").string();
    struct Case {
        const char* name;
        const char* address;
    };
    // A null address reaches ScopedEnv as "unset". The four cases fail at different points, from
    // finding no address to connecting, yet must all give the same error.
    const Case cases[] = {
        {"no address", nullptr},
        {"empty address", ""},
        {"socket that is not there", missing_socket.c_str()},
        {"address that does not parse", "not-an-address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the store is built and put back at the end of each round, so no case sees the
        // address of the one before.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address);
        SecretServiceKeychain store;
        EXPECT_EQ(store.read(kService, kEntry), failed(KeychainError::no_keychain()));
        EXPECT_EQ(store.write(kService, kEntry, "s", ""), std::unexpected(KeychainError::no_keychain()));
        EXPECT_EQ(store.remove(kService, kEntry), std::unexpected(KeychainError::no_keychain()));
        EXPECT_EQ(store.entries(kService), std::unexpected(KeychainError::no_keychain()));
    }
}

TEST(SecretServiceKeychain, BusWithoutSecretServiceMeansNoKeychain) {
    // The false given here and to start() asks for a bus alone; RealSecretService passes true to
    // both to get the service as well.
    if (auto missing = SecretServiceHarness::missing_programs(false)) KZO_SKIP_MISSING() << *missing;
    auto harness = SecretServiceHarness::start(false);
    ASSERT_TRUE(harness) << harness.error();
    // Declared after the harness and so destroyed before it: the variable stops naming this bus
    // before the harness goes away.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", (*harness)->bus_address().c_str());
    SecretServiceKeychain store;
    EXPECT_EQ(store.read(kService, kEntry), failed(KeychainError::no_keychain()));
    EXPECT_EQ(store.write(kService, kEntry, "s", ""), std::unexpected(KeychainError::no_keychain()));
    EXPECT_EQ(store.remove(kService, kEntry), std::unexpected(KeychainError::no_keychain()));
}

TEST(SecretServiceKeychain, WedgedBusGivesUpInsteadOfHanging) {
    if (auto missing = SecretServiceHarness::missing_programs(false)) KZO_SKIP_MISSING() << *missing;
    auto harness = SecretServiceHarness::start(false);
    ASSERT_TRUE(harness) << harness.error();
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", (*harness)->bus_address().c_str());
    (*harness)->pause_bus();  // connections are accepted, nothing is ever answered
    // The short limit keeps the test quick. Running out of time is reported as no_keychain, just
    // like a bus that is not there.
    SecretServiceKeychain store(SecretServiceOptions{std::chrono::milliseconds(300)});
    EXPECT_EQ(store.read(kService, kEntry), failed(KeychainError::no_keychain()));
    // EXPECT and not ASSERT, so that a failure here still goes on to resume the bus.
    EXPECT_EQ(store.write(kService, kEntry, "s", ""), std::unexpected(KeychainError::no_keychain()));
    (*harness)->resume_bus();
}

// ---------------------------------------------------------------------------------------------------------
// A real Secret Service (gnome-keyring on a private bus)

class RealSecretService : public testing::Test {
  protected:
    // googletest builds a new fixture for each test, so each gets its own harness. A skip or a
    // failed ASSERT here keeps the test body from running, which is why the bodies use store_ and
    // harness_ without checking them.
    void SetUp() override {
        if (auto missing = SecretServiceHarness::missing_programs(true)) KZO_SKIP_MISSING() << *missing;
        auto started = SecretServiceHarness::start(true);
        ASSERT_TRUE(started) << started.error();
        harness_ = std::move(*started);
        bus_.emplace("DBUS_SESSION_BUS_ADDRESS", harness_->bus_address().c_str());
        // Far longer than the 300 ms above, because a slow answer from the real service would
        // otherwise look like a missing keychain.
        store_.emplace(SecretServiceOptions{std::chrono::milliseconds(10000)});
    }

    // Members are destroyed in reverse order: the store first, then the bus address is put back,
    // and the harness goes last. Keep this order when adding members.
    std::unique_ptr<SecretServiceHarness> harness_;
    // Optional because the address is known only once the harness runs; emplace builds the guard
    // in place, as it cannot be copied.
    std::optional<ScopedEnv> bus_;
    std::optional<SecretServiceKeychain> store_;
};

TEST_F(RealSecretService, WritesReadsOverwritesAndRemoves) {
    EXPECT_EQ(store_->read(kService, kEntry), not_found());
    ASSERT_EQ(store_->write(kService, kEntry, "{\"token\":\"abc\"}", "debrid account 7"), KeychainResult<>{})
        << harness_->logs();
    EXPECT_EQ(store_->read(kService, kEntry), found("{\"token\":\"abc\"}"));
    // The label is asked of the harness and not of the store, so this checks what the service
    // really holds.
    EXPECT_THAT(harness_->item_labels(std::string(kService), std::string(kEntry)),
                testing::ElementsAre("kivodownloadmanager/a1b2c3/debrid/7 (debrid account 7)"));

    // Writing again replaces the item rather than adding a second one.
    ASSERT_TRUE(store_->write(kService, kEntry, "p\xC3\xA4ss \xE2\x82\xAC", "debrid account 7"));
    // The new secret takes a two-byte and a three-byte UTF-8 character through the service and
    // back.
    EXPECT_EQ(store_->read(kService, kEntry), found("p\xC3\xA4ss \xE2\x82\xAC"));
    EXPECT_EQ(harness_->item_labels(std::string(kService), std::string(kEntry)).size(), 1u);

    ASSERT_TRUE(store_->remove(kService, kEntry));
    EXPECT_EQ(store_->read(kService, kEntry), not_found());
    EXPECT_TRUE(harness_->item_labels(std::string(kService), std::string(kEntry)).empty());
    EXPECT_TRUE(store_->remove(kService, kEntry));  // nothing left to remove is fine
}

TEST_F(RealSecretService, EntriesAreKeptApartByServiceAndEntry) {
    ASSERT_TRUE(store_->write("a", "b/c", "one", ""));
    ASSERT_TRUE(store_->write("a/b", "c", "two", ""));
    ASSERT_TRUE(store_->write("a", "b/c/d", "three", ""));
    EXPECT_EQ(store_->read("a", "b/c"), found("one"));
    EXPECT_EQ(store_->read("a/b", "c"), found("two"));
    EXPECT_EQ(store_->read("a", "b/c/d"), found("three"));
    EXPECT_EQ(store_->read("a", "b"), not_found());  // attributes match whole, not by prefix
    // Removal must match whole names too: "b/c" goes, while "b/c/d" under the same service stays.
    ASSERT_TRUE(store_->remove("a", "b/c"));
    EXPECT_EQ(store_->read("a/b", "c"), found("two"));
    EXPECT_EQ(store_->read("a", "b/c/d"), found("three"));
}

TEST_F(RealSecretService, ListsTheEntriesOfOneServiceLockedOrNot) {
    EXPECT_EQ(store_->entries(kService), KeychainResult<std::vector<std::string>>{}) << harness_->logs();
    ASSERT_TRUE(store_->write(kService, kEntry, "one", "debrid account 7"));
    ASSERT_TRUE(store_->write(kService, "df-2/proxy", "two", ""));
    ASSERT_TRUE(store_->write(kService, kEntry, "again", ""));  // replaced, still one entry
    // This service name begins with kService, so matching by prefix would wrongly list "z/z".
    ASSERT_TRUE(store_->write("kivodownloadmanager-other", "z/z", "three", ""));
    EXPECT_THAT(*store_->entries(kService), testing::UnorderedElementsAre(std::string(kEntry), "df-2/proxy"));
    // The names are readable in a locked collection; what they hold is not.
    ASSERT_TRUE(harness_->lock_default_collection());
    EXPECT_THAT(*store_->entries(kService), testing::UnorderedElementsAre(std::string(kEntry), "df-2/proxy"));
}

TEST_F(RealSecretService, EmptySecretRoundTrips) {
    ASSERT_TRUE(store_->write(kService, kEntry, "", ""));
    // An empty secret must come back as found(""), not as a missing entry.
    EXPECT_EQ(store_->read(kService, kEntry), found(""));
}

TEST_F(RealSecretService, StoredBytesThatAreNotUtf8AreAnError) {
    // The write is accepted with these bytes; it is the read that refuses them, as in the fake.
    ASSERT_TRUE(store_->write(kService, kEntry, "ab\xff\xfe", ""));
    EXPECT_EQ(store_->read(kService, kEntry), failed(KeychainError::other("not UTF-8")));
}

TEST_F(RealSecretService, LockedCollectionIsReportedWithoutPrompting) {
    // Written before the collection is locked, since a locked one refuses writes.
    ASSERT_TRUE(store_->write(kService, kEntry, "secret", ""));
    ASSERT_TRUE(harness_->lock_default_collection());
    // A prompt would wait for someone to answer it; the store must say "locked" straight away instead.
    EXPECT_EQ(store_->read(kService, kEntry), failed(KeychainError::locked()));
    EXPECT_EQ(store_->write(kService, kEntry, "other", ""), std::unexpected(KeychainError::locked()));
    EXPECT_EQ(store_->remove(kService, kEntry), std::unexpected(KeychainError::locked()));
    // Labels can still be listed while locked. One label means the refused remove deleted nothing
    // and the refused write added no second item.
    EXPECT_EQ(harness_->item_labels(std::string(kService), std::string(kEntry)).size(), 1u);
}

TEST_F(RealSecretService, ManyThreadsAtOnce) {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            const std::string entry = "p/" + std::to_string(t);
            for (int i = 0; i < 3; ++i) {
                // The secret names its thread and round, such as "s2-1", so an answer delivered to
                // the wrong thread would not match.
                const std::string secret = "s" + std::to_string(t) + "-" + std::to_string(i);
                ASSERT_TRUE(store_->write(kService, entry, secret, ""));
                ASSERT_EQ(store_->read(kService, entry), found(secret));
            }
        });
    }
    // Joins the threads, so the reads below see each one's final write. Rounds run from 0 to 2,
    // hence the "-2" they expect.
    threads.clear();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(store_->read(kService, "p/" + std::to_string(t)), found("s" + std::to_string(t) + "-2"));
}

TEST_F(RealSecretService, LooksTheBusUpAgainOnEachCall) {
    // No connection outlives a call: a store that lost its bus finds it again once it is back.
    ASSERT_TRUE(store_->write(kService, kEntry, "here", ""));
    {
        // Hides the address set by the fixture until the block ends. The temporary string may die
        // after this statement because setenv copies the value.
        ScopedEnv gone("DBUS_SESSION_BUS_ADDRESS",
                       ("unix:path=" + (harness_->folder() / "gone").string()).c_str());
        // GLib drops its shared connection of the last call on its own worker thread, so under load the
        // first call after the change may still find it; within a bounded wait the bus must be gone.
        auto read = store_->read(kService, kEntry);
        // At most 40 pauses of 50 ms, so about two seconds of waiting besides the reads
        // themselves.
        for (int i = 0; i < 40 && read != failed(KeychainError::no_keychain()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            read = store_->read(kService, kEntry);
        }
        // Checked again because the loop also ends when its rounds run out.
        EXPECT_EQ(read, failed(KeychainError::no_keychain()));
    }
    EXPECT_EQ(store_->read(kService, kEntry), found("here")) << harness_->logs();
}
