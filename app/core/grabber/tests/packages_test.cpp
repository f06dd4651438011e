/*
 * Feeds links to the grabber and checks how they fall into packages, what a hand-over turns them
 * into, and how a starred address pattern expands into a batch. The package tests share a small
 * harness whose state survives from one offer to the next, so a later offer merges into the
 * earlier ones. The hand-over tests run that state against a command core and look at the items,
 * queues and torrent requests that result. The batch tests cover the expansion table first, then
 * the downloads made from an accepted list.
 */
#include "app/core/view/links/packages.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/grabber/handover.hpp"
#include "model/settings.hpp"

namespace kzo::app {
namespace {

// Holds what open_link_grabber works on. The state starts empty and is kept between offers; tests
// change items, settings or the state directly to set up the next step.
struct Grabber {
    std::vector<model::Item> items;
    std::shared_ptr<model::Settings> settings = std::make_shared<model::Settings>(model::default_settings());
    std::filesystem::path folder = "/home/u/Downloads";
    std::optional<GrabberState> state;

    // Three different folders let a test tell from the path alone which category was chosen: /dl
    // is General, and so also the plain fallback.
    Grabber() {
        settings->category_dirs = {{"General", "/dl"}, {"Compressed", "/dl/zip"}, {"Video", "/dl/vid"}};
    }
    void offer(std::vector<FoundLink> links, std::string_view source = "Pasted") {
        // Built anew for each offer, so a change to items or settings made between two offers is
        // seen by the second.
        GrabberInputs in{items, settings, folder, 0,
                         [](std::string_view name) -> std::optional<model::CategoryKind> {
                             // The match is case sensitive and knows three endings. Names such as
                             // x.bin or pic.jpg get no category at all, which several tests rely
                             // on.
                             if (name.ends_with(".zip") || name.ends_with(".rar"))
                                 return model::CategoryKind{model::Category::Compressed, 0};
                             if (name.ends_with(".mp4"))
                                 return model::CategoryKind{model::Category::Video, 0};
                             return std::nullopt;
                         }};
        open_link_grabber(state, in, links, source);
    }
    // Needs an earlier offer and a valid link index, as nothing is checked here. The reference
    // points into the state's package vector, so don't hold it across another offer.
    const GrabberPackage& package_of(std::size_t link) const {
        return state->packages[state->links[link].package_index];
    }
};

FoundLink link(std::string address, std::optional<std::string> referer = {}) {
    FoundLink f;
    f.address = std::move(address);
    f.referer = std::move(referer);
    return f;
}

TEST(GrabberPackages, VolumesOfOneSetFromOneServerShareAPackage) {
    Grabber g;
    // The set name is compared without regard to case, and the package keeps the first spelling,
    // "Film". The same name on b.com opens a second package because the server differs.
    g.offer({link("http://a.com/Film.part1.rar"), link("http://a.com/FILM.part2.rar"),
             link("http://a.com/film.part3.rar"), link("http://b.com/film.part1.rar")});
    ASSERT_EQ(g.state->packages.size(), 2u);
    EXPECT_EQ(g.state->packages[0].name, "Film");
    EXPECT_EQ(g.state->links[2].package_index, 0u);
    EXPECT_EQ(g.state->links[3].package_index, 1u);
    EXPECT_EQ(g.state->packages[0].folder, "/dl/zip");
    EXPECT_TRUE(g.state->packages[0].extract);
}

TEST(GrabberPackages, PagesVariousInListDuplicatesAndSources) {
    Grabber g;
    model::Item listed;
    listed.url = "http://c.com/old.bin";
    g.items.push_back(listed);
    // Both referers name one page once the host's case and the closing slash are ignored. The
    // #frag address repeats x.bin, so these five links add four entries.
    g.offer({link("http://a.com/x.bin", "http://PAGE.com/dir/"),
             link("http://a.com/y.bin", "http://page.com/dir"), link("http://a.com/z.bin"),
             link("http://c.com/old.bin"), link("http://a.com/x.bin#frag")},
            "Links from the browser");
    g.offer({link("http://a.com/w.bin")}, "Pasted");
    // An offer with no links and a source already named must add neither an entry nor a second
    // mention in the source text.
    g.offer({}, "Links from the browser");
    // Four entries from the first offer plus w.bin from the second.
    ASSERT_EQ(g.state->links.size(), 5u);
    EXPECT_EQ(g.package_of(0).name, "page.com/dir");
    EXPECT_EQ(g.state->links[1].package_index, g.state->links[0].package_index);
    EXPECT_EQ(g.package_of(2).name, "Various files");
    EXPECT_EQ(g.package_of(3).name, "Already in the list");
    EXPECT_FALSE(g.state->links[3].ticked);
    EXPECT_EQ(grabber_source_text(*g.state), "Links from the browser, Pasted");
}

TEST(GrabberPackages, NamedPackagesPasswordsAndMixedCategories) {
    Grabber g;
    FoundLink a = link("http://a.com/one.zip");
    // Blanks around a package name are dropped, so "  Pack " and "Pack" are one package. The first
    // password given wins over the later one.
    a.package = "  Pack ";
    a.password = "secret";
    FoundLink b = link("http://a.com/two.zip");
    b.package = "Pack";
    b.password = "other";
    g.offer({a, b});
    ASSERT_EQ(g.state->packages.size(), 1u);
    EXPECT_EQ(g.state->packages[0].name, "Pack");
    EXPECT_EQ(g.state->packages[0].password, "secret");
    EXPECT_EQ(g.state->packages[0].folder, "/dl/zip");
    FoundLink c = link("http://a.com/film.mp4");
    c.package = "Pack";
    g.offer({c});
    // Pack now mixes Compressed and Video, so no category folder fits and the folder is left
    // empty.
    EXPECT_EQ(g.state->packages[0].folder, "");
    g.settings->one_folder = true;
    // Even an empty offer works the folders out again, which is how the changed setting reaches a
    // package that already exists.
    g.offer({});
    EXPECT_EQ(g.state->packages[0].folder, "/dl");
}

TEST(GrabberPackages, MagnetsImagesAndTotals) {
    Grabber g;
    FoundLink image = link("http://a.com/pic.jpg");
    image.page_image = true;
    image.size = 10;
    FoundLink magnet = link("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x.zip");
    FoundLink sized = link("http://a.com/big.bin");
    // Added to the 5 below, this size would wrap round to 4 in 64 bits.
    sized.size = std::numeric_limits<std::uint64_t>::max();
    FoundLink sized2 = link("http://a.com/big2.bin");
    sized2.size = 5;
    g.offer({image, magnet, sized, sized2});
    EXPECT_EQ(g.state->links[1].name, "x.zip");
    // The name ends in .zip, yet the magnet scheme decides the category before the name can.
    EXPECT_EQ(g.state->links[1].category.kind, model::Category::Torrents);
    EXPECT_TRUE(is_hidden_link(g.state->links[0], g.state->hide_pages, g.state->hide_page_images));
    auto totals = package_totals(*g.state);
    ASSERT_EQ(totals.size(), 1u);
    // Four links were offered and the page image is hidden, which leaves three.
    EXPECT_EQ(totals[0].shown, 3u);
    EXPECT_EQ(totals[0].size, std::nullopt);  // the magnet has no size
    EXPECT_FALSE(g.state->packages[0].extract);
    g.offer({link("http://a.com/pic.jpg")});  // sent again as a real link
    EXPECT_FALSE(g.state->links[0].offer.page_image);
}

TEST(GrabberPackages, ListedFoldersStayInsideTheChosenFolder) {
    Grabber g;
    FoundLink listed = link("ftp://a.com/pub/f.bin");
    // Folder names from a listing must not climb out of /dl. Here ".." and "" are dropped,
    // "Top/.." becomes the single name "Top_", and "ok" is kept. Among the subfolders "../.."
    // turns into ".._", an ordinary name and not a step up.
    listed.package_folders = {"..", "Top/..", "", "ok"};
    listed.subfolders = {"..", "sub", "../..", "."};
    g.offer({listed});
    EXPECT_EQ(g.state->packages[0].folder, "/dl/Top_/ok");
    EXPECT_TRUE(g.state->packages[0].folder_fixed);
    EXPECT_EQ(link_folder("/dl", listed.subfolders), std::filesystem::path("/dl/sub/.._"));
}

TEST(GrabberHandOver, TickedShownLinksBecomeDownloadsInTheirFolders) {
    testing::CommandCore c;
    Grabber g;
    FoundLink a = link("http://a.com/one.zip");
    a.package = "Pack";
    a.subfolders = {"..", "inner"};
    // Not marked unticked, but a web page is hidden, and hidden links are not handed over. With
    // off.bin unticked, only one.zip is left.
    FoundLink b = link("http://a.com/page.html");
    FoundLink d = link("http://a.com/off.bin");
    d.unticked = true;
    g.offer({a, b, d});
    // Stands for a folder typed by hand: the blanks around it are trimmed before the path is
    // built.
    g.state->packages[0].folder = "  /chosen  ";
    const Starter st = c.core->starter();
    auto ids = hand_over_grabber(st.store, st.settings, st.ports, c.core->tell(), *g.state, false);
    ASSERT_EQ(ids.size(), 1u);
    const model::Item* item = c.core->find_item(ids[0]);
    ASSERT_NE(item, nullptr);
    // The ".." subfolder is dropped, so only "inner" comes between the chosen folder and the name.
    EXPECT_EQ(item->dest, std::filesystem::path("/chosen/inner/one.zip"));
    // A group takes the id of its first download, even when it has just one member.
    EXPECT_EQ(item->group, ids[0]);
    ASSERT_TRUE(item->package);
    EXPECT_EQ(item->package->name, "Pack");
    EXPECT_EQ(c.core->queues()[0].items, ids);
}

TEST(GrabberHandOver, MagnetLinksGoToTheTorrentSideNotTheList) {
    testing::CommandCore c;
    auto services = std::make_shared<testing::FakePorts>();
    std::vector<TorrentRequest> asked;
    // Records each request in place of a torrent engine. It captures asked by reference, so asked
    // must be alive whenever a hand-over runs.
    services->torrents().on.add_torrent_request = [&](TorrentRequest request) {
        asked.push_back(std::move(request));
        return true;
    };
    use_services(*c.core, services);
    Grabber g;
    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a.zip";
    g.offer({link(magnet), link("http://a.com/b.bin")});
    // Sets the folder on every package, so the test does not depend on how the magnet and the
    // plain link are grouped.
    for (GrabberPackage& package : g.state->packages) package.folder = "/chosen";
    const Starter st = c.core->starter();
    auto ids = hand_over_grabber(st.store, st.settings, st.ports, c.core->tell(), *g.state, false);
    // Only b.bin gets an id; the magnet shows up in asked instead.
    ASSERT_EQ(ids.size(), 1u);
    for (const model::Item& item : c.core->items()) EXPECT_FALSE(model::is_magnet(item.url)) << item.url;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].magnet, magnet);
    EXPECT_EQ(asked[0].folder, std::filesystem::path("/chosen"));
    EXPECT_TRUE(asked[0].later);
    // The same state can be handed over twice. Passing true this time must turn the later flag
    // off.
    hand_over_grabber(st.store, st.settings, st.ports, c.core->tell(), *g.state, true);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].later);
}

// One row of the expansion table. The name becomes part of the test name, so it must be unique and
// made of letters, digits or underscores. In each row either addresses or reason is empty.
struct BatchCase {
    std::string name;
    // Filled by position: pattern, letters or numbers, From, To, then the width to pad to.
    BatchInputs in;
    std::vector<std::string> addresses;
    std::string reason;
};
class Batch : public ::testing::TestWithParam<BatchCase> {};
TEST_P(Batch, Expands) {
    BatchOutcome out = expand_batch_pattern(GetParam().in);
    EXPECT_EQ(out.addresses, GetParam().addresses);
    EXPECT_EQ(out.reason, GetParam().reason);
}
// With width 2, 8 to +10 gives 08, 09, 10; a width of 0 never shortens 100. Letters follow the
// case of From, so x to Z ends in a small z. The range 1 to 100001 is one address over the limit.
// Blanks around a pattern are trimmed, but one inside an address without a scheme gets it refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Batch,
    ::testing::Values(
        BatchCase{"Numbers",
                  {" http://e.com/f*.jpg ", false, "8", "+10", "2"},
                  {"http://e.com/f08.jpg", "http://e.com/f09.jpg", "http://e.com/f10.jpg"},
                  ""},
        BatchCase{"LongerThanWidth", {"http://e.com/*", false, "100", "100", "0"}, {"http://e.com/100"}, ""},
        BatchCase{"Letters",
                  {"http://e.com/*", true, "x", "Z", ""},
                  {"http://e.com/x", "http://e.com/y", "http://e.com/z"},
                  ""},
        BatchCase{"NoStar",
                  {"http://e.com/", false, "1", "2", ""},
                  {},
                  "Put a * in the address where the numbers or letters go"},
        BatchCase{"TwoStars", {"http://e.com/*/*", false, "1", "2", ""}, {}, "Use one * only"},
        BatchCase{
            "Unreadable", {"http://e.com/*", false, "a", "2", ""}, {}, "Type a number in From and in To"},
        BatchCase{"Backwards", {"http://e.com/*", false, "3", "2", ""}, {}, "From must come before To"},
        BatchCase{"TooMany",
                  {"http://e.com/*", false, "1", "100001", ""},
                  {},
                  "That is more than 100,000 files: make the range smaller"},
        BatchCase{
            "NotALetter", {"http://e.com/*", true, "1", "b", ""}, {}, "Type a letter in From and in To"},
        BatchCase{"BadScheme",
                  {"file:///*", false, "1", "2", ""},
                  {},
                  "The address must start with http://, https:// or ftp://"},
        // Typed without a scheme, a host's address is read as https, as the address boxes read it.
        BatchCase{"NoSchemeIsHttps",
                  {" e.com/f*.jpg ", false, "1", "2", ""},
                  {"https://e.com/f1.jpg", "https://e.com/f2.jpg"},
                  ""},
        BatchCase{"NoSchemeNoHost",
                  {"pictures/f*.jpg", false, "1", "2", ""},
                  {},
                  "The address must start with http://, https:// or ftp://"},
        BatchCase{"NoSchemeWithBlank",
                  {"e.com/my f*.jpg", false, "1", "2", ""},
                  {},
                  "The address must start with http://, https:// or ftp://"}),
    [](const auto& param_info) { return param_info.param.name; });

// Runs in the suite Batch, apart from the table rows, which run as Table/Batch.
TEST(Batch, AcceptedBatchIsOneGroupInTheFolder) {
    testing::CommandCore c;
    const Starter st = c.core->starter();
    auto ids =
        finish_batch(st.store, st.settings, *st.ports.system, {"http://e.com/a1.bin", "http://e.com/a2.bin"},
                     Login{"u", " p "}, "  /batch  ", "/dl");
    ASSERT_EQ(ids.size(), 2u);
    for (std::uint64_t id : ids) {
        const model::Item* item = c.core->find_item(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->group, ids[0]);
        // The typed folder is trimmed and wins over the /dl passed after it.
        EXPECT_EQ(item->dest.parent_path(), std::filesystem::path("/batch"));
        EXPECT_TRUE(item->number_at_start);
    }
    // The login is kept under the first id with the password's blanks intact, since they may be
    // part of it.
    EXPECT_EQ(c.core->commands.starting.memory[ids[0]].login, (Login{"u", " p "}));
}

}  // namespace
}  // namespace kzo::app
