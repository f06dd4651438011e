// The link grabber and the batch window against a real application object and nginx: the handed-over links
// and the accepted batch download to the end, each file in the folder its package or the batch gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/grabber/grabber_work.hpp"
#include "app/core/grabber/handover.hpp"
#include "app/core/jobs/package_passwords.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "engine/net/addresses/local_address.hpp"
#include "model/secrets.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/vsftpd_server.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One nginx server and one core for each test. The tests drive the core's loop themselves, through
// all_complete or grabber_frame_work, so nothing that depends on a pass moves on between those
// calls.
class GrabberOnLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        auto started = kzo::testing::NginxServer::start();
        ASSERT_TRUE(started) << started.error();
        nginx.emplace(std::move(*started));
        core = f.build(testing::empty_store());
    }
    void TearDown() override {
        // gtest calls TearDown even when SetUp was skipped or stopped at a failed assertion, and
        // then no core was built.
        if (!core) return;
        // Runs are ended while the core that holds their jobs still exists; only then is the core
        // given up.
        testing::end_all_runs(core->jobs);
        drop_app_core(std::move(core));
    }
    std::string serve(const std::string& name, std::size_t size) {
        // The size is the seed, so equal sizes give equal bytes. Files compared within one test
        // need different sizes, or a mix-up between them would go unnoticed.
        std::mt19937_64 gen(size);
        std::string body(size, '\0');
        for (char& c : body) c = static_cast<char>(gen() & 0xff);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be
        // used in a function that returns the body.
        EXPECT_TRUE(platform::write_text_file(nginx->root() / name, body));
        return body;
    }
    bool all_complete(const std::vector<std::uint64_t>& ids) {
        return testing::eventually(
            [&] {
                // Each poll runs one tick on the test's thread, which is what carries the
                // downloads forward. An id not found, or a download that ended in an error, just
                // keeps the answer false until the 30 seconds are over. An empty id list would
                // pass at once, so the tests check the number of ids first.
                run_loop_tick(core->tick_context(), core->power);
                for (std::uint64_t id : ids) {
                    const model::Item* item = core->find_item(id);
                    if (!item || item->status != model::DownloadStatus::Complete) return false;
                }
                return true;
            },
            30s);
    }
    // Members are destroyed in reverse order: the core goes before the server it downloads from,
    // and the fixture that built the core and owns the temporary folder goes last.
    testing::CoreFixture f;
    std::optional<kzo::testing::NginxServer> nginx;
    std::unique_ptr<AppCore> core;
};

TEST_F(GrabberOnLoopback, StartDownloadsTheTickedLinksIntoTheirPackageFolders) {
    std::string one = serve("one.bin", 300'000);
    std::string two = serve("two.bin", 200'000);
    const fs::path chosen = f.dir.path() / "chosen";
    FoundLink a;
    a.address = nginx->url("/one.bin");
    a.package = "Pack";
    // The ".." must be dropped and "inner" kept. With `chosen` as <dir>/chosen the file belongs in
    // <dir>/chosen/inner/one.bin; following the ".." would put it in <dir>/inner, which is checked
    // below not to exist.
    a.subfolders = {"..", "inner"};
    FoundLink b;
    b.address = nginx->url("/two.bin");
    b.package = "Pack";
    // This link's file is never served and the link is unticked, so exactly two ids may come back
    // from the three links.
    FoundLink skipped;
    skipped.address = nginx->url("/three.bin");
    skipped.unticked = true;
    open_link_grabber(core->grabber_parts(), {a, b, skipped}, "Pasted");
    ASSERT_TRUE(core->grabber);
    // Both ticked links name "Pack", so the folder and password set on this one package have to
    // reach both downloads.
    core->grabber->packages[0].folder = chosen.string();
    core->grabber->packages[0].password = "pack-pw-7";
    auto store = std::make_shared<platform::MemoryKeychain>();
    struct PutBack {
        // The keychain handle is set through a global call, so it outlives the test body unless
        // cleared. A destructor does that even when an ASSERT below returns early.
        ~PutBack() { model::set_keychain_handle(nullptr); }
    } put_back;
    model::set_keychain_handle(
        std::make_shared<model::KeychainHandle>(store, std::string(model::kKeychainService), "df-grabber"));
    const Starter st = core->starter();
    // The grabber is passed by reference and stays in the core afterwards, hence the reset that
    // follows; finish_grabber, used in other tests, empties the pointer itself.
    auto ids = hand_over_grabber(st.store, st.settings, st.ports, core->tell(), *core->grabber, true);
    core->grabber.reset();
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(all_complete(ids));
    EXPECT_EQ(platform::read_file(chosen / "inner" / "one.bin").value_or(""), one);
    EXPECT_EQ(platform::read_file(chosen / "two.bin").value_or(""), two);
    EXPECT_FALSE(fs::exists(f.dir.path() / "inner"));
    // The package's archive password is in the credential store for its extraction, never in the list.
    EXPECT_EQ(store->size(), 1u);
    for (std::uint64_t id : ids) EXPECT_EQ(package_password_of(*core->find_item(id)), "pack-pw-7");
    ASSERT_TRUE(core->command_context().saving.save_list());
    // Waits until the package name is in the list file. Without this, a file not written yet would
    // read as empty and the password check after it would pass without proving anything.
    EXPECT_TRUE(testing::eventually([&] {
        return platform::read_file(f.list_path()).value_or("").find("\"Pack\"") != std::string::npos;
    }));
    EXPECT_EQ(platform::read_file(f.list_path()).value_or("").find("pack-pw-7"), std::string::npos);
}

TEST_F(GrabberOnLoopback, LinksAreLookedUpAFolderIsListedAndStartDownloadsThem) {
    kzo::testing::NginxOptions options;
    // With autoindex on, nginx answers a folder address with a page of links to its entries, which
    // is what the grabber reads as a listing.
    options.extra_locations = "location /tree/ { autoindex on; }";
    auto indexed = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(indexed) << indexed.error();
    // The server made by SetUp has no listing location. From here on serve() and nginx->url() use
    // the new one, so files and addresses must be made after this point.
    nginx.reset();
    nginx.emplace(std::move(*indexed));
    std::string one = serve("seen.bin", 120'000);
    fs::create_directories(nginx->root() / "tree" / "sub");
    std::string deep = serve("tree/sub/deep.bin", 50'000);
    FoundLink live;
    live.address = nginx->url("/seen.bin");
    FoundLink gone;
    gone.address = nginx->url("/gone.bin");
    FoundLink folder;
    folder.address = nginx->url("/tree/");
    open_link_grabber(core->grabber_parts(), {live, gone, folder}, "Pasted");
    ASSERT_TRUE(core->grabber);
    // The look-ups answer; the folder page found is listed and its file joins the grabber.
    const auto settled = [&] {
        (void)grabber_frame_work(core->starter(), core->tell(), core->grabber_parts());
        const auto& links = core->grabber->links;
        // Three links were handed in and the listing adds deep.bin, which makes four. The size is
        // compared first, so links[3] is read only once it exists. The file sits one level down,
        // in tree/sub, so listing /tree/ alone would not find it.
        return links.size() == 4 && std::holds_alternative<LinkOnline>(links[3].check);
    };
    ASSERT_TRUE(testing::eventually(settled, 20s)) << core->grabber->links.size();
    const auto& links = core->grabber->links;
    EXPECT_EQ(links[0].check, LinkCheck{LinkOnline{}});
    EXPECT_EQ(links[0].size, 120'000u);
    // gone.bin was never written, so the server's 404 marks the link offline and unticks it. With
    // the folder link unticked too, seen.bin and deep.bin are the two downloads expected below.
    EXPECT_EQ(links[1].check, LinkCheck{LinkOffline{404}});
    EXPECT_FALSE(links[1].ticked);
    EXPECT_FALSE(links[2].ticked) << "a listed folder is not downloaded itself";
    EXPECT_EQ(links[3].address.serialize(), nginx->url("/tree/sub/deep.bin"));
    const fs::path chosen = f.dir.path() / "chosen";
    // Only the first link's package gets the chosen folder. The listed file may belong to another
    // package, so its place is taken from its own `dest` further down.
    core->grabber->packages[links[0].package_index].folder = chosen.string();
    const Starter st = core->starter();
    const std::vector<std::uint64_t> ids =
        finish_grabber(st.store, st.settings, st.ports, core->tell(), core->grabber, GrabberAnswer::Start);
    EXPECT_FALSE(core->grabber) << "the answer ends the grabber";
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(all_complete(ids));
    EXPECT_EQ(platform::read_file(chosen / "seen.bin").value_or(""), one);
    const model::Item* listed = core->find_item(ids[1]);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(platform::read_file(listed->dest).value_or(""), deep);
    // The folder below the listed address is kept: tree/sub/deep.bin is saved in a folder named
    // "sub".
    EXPECT_EQ(listed->dest.parent_path().filename(), "sub") << listed->dest;
}

// The window's loop runs a pass only when woken (an answer's repaint) or when the last pass asked to come
// again; here every pass comes after all the running look-ups answered, so none is still running.
TEST_F(GrabberOnLoopback, EveryPastedLinkIsLookedUpWithoutInput) {
    std::vector<FoundLink> pasted;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "many-" + std::to_string(i) + ".bin";
        (void)serve(name, 100 + static_cast<std::size_t>(i));
        FoundLink link;
        link.address = nginx->url("/" + name);
        pasted.push_back(link);
    }
    open_link_grabber(core->grabber_parts(), pasted, "Pasted");
    ASSERT_TRUE(core->grabber);
    const auto answered = [&] {
        // Links without a look-up count as answered. The outcome is read under the look-up's own
        // mutex, since an answer can arrive while this polls.
        return std::ranges::all_of(core->grabber->links, [](const GrabberLink& link) {
            if (!link.lookup) return true;
            std::lock_guard lock(link.lookup->mutex);
            return link.lookup->outcome.has_value();
        });
    };
    // The repaint count stands for the window being woken. If it goes from 3 to 5 during a pass or
    // while the answers come in, another pass is due even though the pass itself returned false.
    int woken_at = f.face->repaints.load();
    bool again = true;
    for (int pass = 0; pass < 200 && again; ++pass) {
        again = grabber_frame_work(core->starter(), core->tell(), core->grabber_parts());
        // Waiting runs no pass of its own, so it cannot hide a missing wake-up: if links are left
        // over with neither a repaint nor a request to come again, the loop stops and the count
        // below falls short of 40. The limit of 200 passes keeps a loop that always asks again
        // from hanging the test.
        ASSERT_TRUE(testing::eventually(answered, 20s));
        const int repaints = f.face->repaints.load();
        again = again || repaints != woken_at;
        woken_at = repaints;
    }
    const auto online = std::ranges::count_if(core->grabber->links, [](const GrabberLink& link) {
        return std::holds_alternative<LinkOnline>(link.check);
    });
    EXPECT_EQ(online, 40);
}

// The folder written with its closing "/" and without it: either is listed and its files download.
TEST_F(GrabberOnLoopback, AnFtpFolderIsListedAndItsFilesDownload) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto ftp = kzo::testing::VsftpdServer::start();
    ASSERT_TRUE(ftp) << ftp.error();
    std::vector<std::string> bodies;
    // The one-byte file checks the small end; the three different sizes also seed three different
    // contents.
    for (std::size_t size : {70'000u, 1u, 9'000u}) {
        std::mt19937_64 gen(size);
        std::string body(size, '\0');
        for (char& c : body) c = static_cast<char>(gen() & 0xff);
        bodies.push_back(body);
    }
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin"};
    for (const std::string form : {"pub/", "other"}) {
        SCOPED_TRACE(form);
        // Only the folder on disk loses the slash: "pub/" is created as "pub" but asked for as
        // "/pub/", while "other" is asked for as "/other".
        const std::string folder_name = form.ends_with('/') ? form.substr(0, form.size() - 1) : form;
        fs::create_directories(ftp->root() / folder_name);
        for (std::size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE(platform::write_text_file(ftp->root() / folder_name / names[i], bodies[i]));
        FoundLink folder;
        folder.address = ftp->url("/" + form);
        open_link_grabber(core->grabber_parts(), {folder}, "Pasted");
        ASSERT_TRUE(core->grabber);
        const auto listed = [&] {
            (void)grabber_frame_work(core->starter(), core->tell(), core->grabber_parts());
            const auto& links = core->grabber->links;
            // The folder's own link plus its three files. The count comes first because, before
            // the listing arrives, the single link could already be checked and would pass the
            // second condition alone.
            if (links.size() != 4) return false;
            return std::ranges::none_of(links, [](const GrabberLink& l) {
                return std::holds_alternative<LinkUnchecked>(l.check) ||
                       std::holds_alternative<LinkChecking>(l.check);
            });
        };
        ASSERT_TRUE(testing::eventually(listed, 20s)) << core->grabber->links.size();
        // Each form gets its own target, chosen-pub and chosen-other, because both turns download
        // files of the same three names.
        const fs::path chosen = f.dir.path() / ("chosen-" + folder_name);
        // Every package gets the folder, so it does not matter which one the listed files were put
        // in.
        for (auto& package : core->grabber->packages) package.folder = chosen.string();
        const Starter st = core->starter();
        const std::vector<std::uint64_t> ids = finish_grabber(st.store, st.settings, st.ports, core->tell(),
                                                              core->grabber, GrabberAnswer::Start);
        ASSERT_EQ(ids.size(), 3u) << "the folder's link itself is no download";
        ASSERT_TRUE(all_complete(ids));
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Downloads are matched by file name, so the test does not rely on the order in which
            // the server lists the files.
            const auto it = std::ranges::find_if(ids, [&](std::uint64_t id) {
                const model::Item* item = core->find_item(id);
                return item && item->dest.filename() == names[i];
            });
            ASSERT_NE(it, ids.end()) << names[i];
            EXPECT_EQ(platform::read_file(core->find_item(*it)->dest).value_or(""), bodies[i]) << names[i];
        }
    }
}

TEST_F(GrabberOnLoopback, AClickNLoadLinkToThisComputerIsRefusedWhenItDownloads) {
    // The file really is there to be fetched, so a failed download cannot be put down to a missing
    // file.
    serve("local.bin", 1000);
    CnlPackage post;
    post.name = "Page";
    post.links = {nginx->url("/local.bin")};
    // The links come through post_links here instead of as plain FoundLinks; the downloads made
    // from them carry `outside_only`, while the other tests fetch from this same local server
    // without being refused.
    open_link_grabber(core->grabber_parts(), post_links(post), "Click'n'Load");
    ASSERT_TRUE(core->grabber);
    const fs::path chosen = f.dir.path() / "cnl";
    core->grabber->packages[0].folder = chosen.string();
    const Starter st = core->starter();
    auto ids = hand_over_grabber(st.store, st.settings, st.ports, core->tell(), *core->grabber, true);
    core->grabber.reset();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(core->find_item(ids[0]));
    EXPECT_TRUE(core->find_item(ids[0])->outside_only);
    EXPECT_TRUE(testing::eventually(
        [&] {
            run_loop_tick(core->tick_context(), core->power);
            const model::Item* item = core->find_item(ids[0]);
            // Waits for this particular message, not just any error, so a failed connection would
            // not pass for a refusal.
            return item && item->error && item->error->find(net::kLocalAddressRefused) != std::string::npos;
        },
        5s))
        << core->find_item(ids[0])->error.value_or("no error");
    // Final at once: no attempt after the first.
    EXPECT_EQ(core->find_item(ids[0])->status, model::DownloadStatus::Error);
    EXPECT_FALSE(fs::exists(chosen / "local.bin"));
}

TEST_F(GrabberOnLoopback, AnAcceptedBatchDownloadsEveryNumberIntoItsFolder) {
    std::vector<std::string> bodies;
    for (int i = 1; i <= 3; ++i) bodies.push_back(serve("pic" + std::to_string(i) + ".bin", 1000u * i));
    // The star takes each number from 1 to 3, giving pic1.bin, pic2.bin and pic3.bin, the names
    // served just above with 1000, 2000 and 3000 bytes.
    BatchOutcome out = expand_batch_pattern(BatchInputs{nginx->url("/pic*.bin"), false, "1", "3", ""});
    ASSERT_EQ(out.addresses.size(), 3u) << out.reason;
    const fs::path folder = f.dir.path() / "batch";
    // Straight into the main queue, without asking which queue.
    change_settings(*core, [](model::Settings& s) { s.queue_panel_batch = false; });
    const Starter st = core->starter();
    auto ids = finish_batch(st.store, st.settings, *st.ports.system, out.addresses, std::nullopt,
                            folder.string(), core->default_download_folder);
    ASSERT_EQ(ids.size(), 3u);
    {
        // Starting the queue is a separate step after the batch is accepted. The context lives
        // only inside this block and is gone before all_complete begins to tick the core.
        const CommandContext ctx = core->command_context();
        start_queue_downloads(ctx.store, ctx.settings.now(), ctx.ports, ctx.tell, 0);
    }
    ASSERT_TRUE(all_complete(ids));
    // Names count from 1 and `bodies` from 0, so pic2.bin is compared with bodies[1].
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(platform::read_file(folder / ("pic" + std::to_string(i) + ".bin")).value_or(""),
                  bodies[static_cast<std::size_t>(i - 1)]);
}

}  // namespace
}  // namespace kzo::app
