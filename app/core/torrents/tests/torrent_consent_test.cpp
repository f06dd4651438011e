// A torrent start that finds a file the program did not make at its destination: without a window it is
// declined at once; with one it asks through the consent queue and waits, Yes starts it on that file, No
// declines it with the file untouched, and the services' shutdown answers a waiting question No. The
// Add trackers check over the engine's own rule is here too.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/core/torrents/ownership/ledger.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/core/view/torrents.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each start runs on a thread of its own and blocks there while its question is open; the test's
// thread plays the window, taking the question from the context's consent queue and answering it.
// The two meet only in the shared context, so a services object made on the spot over that context
// can shut the waiting start down. A test that lets the start ask must answer or shut down before
// it calls get() on the future. The tracker test at the end uses neither the fixture nor a session
// of its own.
KZO_IN_FRESH_NETWORK_NAMESPACE();

// Both the file in the way and the torrent's content: after Yes the file is already complete, so
// it must read the same whatever the answer.
constexpr std::string_view kForeign = "someone else's file, never written by the program";

class TorrentConsent : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NETNS();
        context->torrents_folder = [folder = torrents] { return std::optional<fs::path>(folder); };
        model::Settings s = model::default_settings();
        // With these three off the session does not look for peers or a router by itself.
        s.torrent_dht = false;
        s.torrent_upnp = false;
        s.torrent_lsd = false;
        store_torrent_options(*context, build_torrent_options(s, torrents, engine::NetworkOptions{}));
        // A torrent of a file that is at its destination, with no record of the program having made it.
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(platform::write_text_file(file, std::string(kForeign)));
        auto made = torrent::make_torrent_of(file);
        ASSERT_TRUE(made) << made.error();
        key = made->info_hash;
        auto files = torrent::read_torrent_files(made->bytes);
        ASSERT_TRUE(files);
        spec.hash = key;
        spec.folder = file.parent_path();
        // Only the download's side of the ownership is made. No ledger is written to the torrents
        // folder, so nothing there vouches for the file.
        spec.ownership = new_ownership(*files);
        // The start's input carries no torrent bytes, only the key and the spec, so the .torrent
        // has to lie at its kept path beforehand.
        fs::create_directories(kept_torrent_path(torrents, key).parent_path());
        ASSERT_TRUE(platform::write_text_file(kept_torrent_path(torrents, key), made->bytes));
    }
    // Shutdown works on the shared context, so a temporary without a runtime will do. In the
    // shutdown test this is the second call on the same context.
    void TearDown() override { TorrentServices(nullptr, context).shutdown(); }

    // The input is copied before the thread starts, so later changes to spec or file do not reach
    // a start under way. The failure text is written through the reference: declare the string
    // before the future, whose destructor waits for the thread, and read it only after get().
    std::future<TorrentStartState::Phase> start(bool may_ask, std::string& failure) {
        TorrentStartInput input;
        input.key = key;
        input.spec = spec;
        input.dest = file;
        input.may_ask = may_ask;
        // The async policy is needed: a deferred call would run only inside get(), and the
        // question would never come while the test waits for it.
        return std::async(std::launch::async, [this, input = std::move(input), &failure]() mutable {
            TorrentStartState state;
            run_torrent_start(*context, writes, std::move(input), state);
            failure = engine::run_error_text(state.failure);
            return state.phase;
        });
    }
    // Polls, since the start reaches its question at its own pace, and gives nothing after 30 s.
    // Taking a question removes it from the queue, so each comes once.
    std::optional<ConsentQuestion> question() {
        std::optional<ConsentQuestion> got;
        (void)kzo::testing::eventually(
            [&] { return (got = context->consent->take_consent_request()).has_value(); }, 30s);
        return got;
    }

    // Declared ahead of torrents and file, whose initial values are built from its path.
    kzo::testing::TempDir dir{"tconsent"};
    fs::path torrents = dir.path() / "torrents";
    fs::path file = dir.path() / "downloads" / "shared.bin";
    std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>();
    KeptWrites writes;
    std::string key;
    model::TorrentSpec spec;
};

TEST_F(TorrentConsent, WithoutAWindowTheStartIsDeclinedAtOnceAndNothingIsAsked) {
    std::string failure;
    // Nobody answers here, so get() returns only because the start does not wait.
    EXPECT_EQ(start(false, failure).get(), TorrentStartState::Phase::Failed);
    EXPECT_EQ(failure, kConsentDeclined);
    EXPECT_FALSE(context->consent->take_consent_request());
    EXPECT_EQ(platform::read_file(file).value_or(""), kForeign);
}

TEST_F(TorrentConsent, TheAnswerWakesTheWaitingStart) {
    struct Case {
        bool yes;
        // No goes first: it leaves the destination and the records as they were, so the second
        // start has to ask again. After Yes the torrent is running.
        TorrentStartState::Phase phase;
    } cases[] = {{false, TorrentStartState::Phase::Failed}, {true, TorrentStartState::Phase::Started}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yes ? "Yes" : "No");
        std::string failure;
        auto started = start(true, failure);
        const std::optional<ConsentQuestion> asked = question();
        ASSERT_TRUE(asked);
        EXPECT_NE(asked->text.find("KZO didn't create these files."), std::string::npos) << asked->text;
        EXPECT_NE(asked->text.find(file.string()), std::string::npos) << asked->text;
        // The question is already taken but not answered; a start that went on by itself would be
        // ready within this time.
        EXPECT_EQ(started.wait_for(200ms), std::future_status::timeout) << "the start waits for the answer";
        answer_consent(*asked, c.yes);
        EXPECT_EQ(started.get(), c.phase) << failure;
        if (!c.yes) {
            EXPECT_EQ(failure, kConsentDeclined);
        }
        EXPECT_EQ(platform::read_file(file).value_or(""), kForeign)
            << "the whole file is the torrent's content";
    }
}

// Files that appear while the user is asked are asked about in turn, three questions at most; the start
// then ends saying that the destination keeps changing.
TEST_F(TorrentConsent, FilesAppearingWhileAskedAreAskedAboutAndTheThirdQuestionEndsTheStart) {
    // Made from a folder apart from the destination, so that the destination can begin with a.bin
    // alone and gain the others one by one.
    const fs::path seeded = dir.path() / "seeded" / "set";
    fs::create_directories(seeded);
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"})
        ASSERT_TRUE(platform::write_text_file(seeded / name, std::string(kForeign)));
    auto made = torrent::make_torrent_of(seeded);
    ASSERT_TRUE(made) << made.error();
    auto files = torrent::read_torrent_files(made->bytes);
    ASSERT_TRUE(files);
    key = made->info_hash;
    spec.hash = key;
    const fs::path set = dir.path() / "downloads" / "set";  // the torrent's folder
    spec.folder = set;
    spec.ownership = new_ownership(*files);
    ASSERT_TRUE(platform::write_text_file(kept_torrent_path(torrents, key), made->bytes));
    // start() passes file as the destination, which for this torrent is the folder.
    file = set;
    fs::create_directories(set);
    ASSERT_TRUE(platform::write_text_file(set / "a.bin", std::string(kForeign)));

    std::string failure;
    auto started = start(true, failure);
    const char* appearing[] = {"b.bin", "c.bin", "d.bin"};
    // The first question names a.bin and b.bin appears; the second names b.bin and c.bin appears;
    // the third names c.bin and d.bin appears. The third Yes does not cover d.bin, and instead of
    // a fourth question the start fails.
    for (int asked = 0; asked < 3; ++asked) {
        SCOPED_TRACE(asked);
        const std::optional<ConsentQuestion> now = question();
        ASSERT_TRUE(now);
        const fs::path named = set / (asked == 0 ? "a.bin" : appearing[asked - 1]);
        // The whole text is compared, so a file already agreed to must not be named again. The
        // marks around the path isolate its writing direction from the sentence.
        EXPECT_EQ(now->text, std::string(kConsentQuestion) + "\n\n\u2068" + named.string() + "\u2069\n");
        // Written before the answer: the start looks at the destination again once it wakes, and
        // could otherwise finish before the file is there.
        ASSERT_TRUE(platform::write_text_file(set / appearing[asked], std::string(kForeign)));
        answer_consent(*now, true);
    }
    ASSERT_EQ(started.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(started.get(), TorrentStartState::Phase::Failed);
    EXPECT_EQ(failure, kDestinationKeepsChanging);
    EXPECT_FALSE(context->consent->take_consent_request()) << "no fourth question";
}

TEST_F(TorrentConsent, ShutdownAnswersAWaitingQuestionNoAndLaterStartsAreDeclinedAtOnce) {
    std::string failure;
    auto started = start(true, failure);
    // Taken off the queue and left open, as by a window still showing it: shutdown must reach this
    // question too, not just those still queued.
    ASSERT_TRUE(question());
    TorrentServices(nullptr, context).shutdown();
    ASSERT_EQ(started.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(started.get(), TorrentStartState::Phase::Failed);
    EXPECT_EQ(failure, kConsentDeclined);
    std::string later;
    // This start may ask, yet it is declined with no one answering: the context stays closed after
    // shutdown.
    EXPECT_EQ(start(true, later).get(), TorrentStartState::Phase::Failed);
    EXPECT_EQ(later, kConsentDeclined);
}

TEST(TrackerLines, EveryLineIsCheckedByTheSessionsRuleBeforeAnyIsTaken) {
    // No runtime is needed, as only the address rule is used.
    TorrentServices services(nullptr);
    const auto is_public = [&](std::string_view a) { return services.tracker_is_public(a); };
    constexpr std::string_view kLocal =
        "A tracker on this computer or the local network is never contacted: ";
    constexpr std::string_view kNot = "Not a tracker address: ";
    // The left-to-right isolate and its end, which the refusal puts around the address it quotes.
    const std::string lri = "\u2066", pdi = "\u2069";
    // An empty refusal means the text is accepted and taken is compared; otherwise taken is not
    // looked at.
    struct Case {
        std::string text;
        std::vector<std::string> taken;
        std::string refusal;
    } cases[] = {
        {"", {}, "Enter a tracker's address, one a line"},
        {" \r\n\n  \n", {}, "Enter a tracker's address, one a line"},
        {"  udp://tracker.example.org:1337/announce \r\nhttps://t.example.net/announce\r\n"
         "udp://tracker.example.org:1337/announce\n",
         {"udp://tracker.example.org:1337/announce", "https://t.example.net/announce"},
         ""},
        {"ftp://files.example.org/announce",
         {},
         std::string(kNot) + lri + "ftp://files.example.org/announce" + pdi},
        {"wss://tracker.example.org/", {}, std::string(kNot) + lri + "wss://tracker.example.org/" + pdi},
        {"udp:///announce", {}, std::string(kNot) + lri + "udp:///announce" + pdi},
        {"http://192.168.1.10/announce",
         {},
         std::string(kLocal) + lri + "http://192.168.1.10/announce" + pdi},
        {"http://localhost:6969/announce",
         {},
         std::string(kLocal) + lri + "http://localhost:6969/announce" + pdi},
        {"http://t.example.org/a\nnot an address\nhttp://10.0.0.1/a",
         {},
         std::string(kNot) + lri + "not an address" + pdi},
    };
    // The accepted text shows spaces and carriage returns trimmed and a repeated address kept
    // once, in first place. The last text has a good line, a malformed one and a local one: the
    // whole is refused, and only the first bad line is named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto checked = check_tracker_lines(c.text, is_public);
        if (c.refusal.empty()) {
            ASSERT_TRUE(checked) << tracker_refusal_text(checked.error());
            EXPECT_EQ(*checked, c.taken);
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(tracker_refusal_text(checked.error()), c.refusal);
        }
    }
}

}  // namespace
}  // namespace kzo::app
