#include "model/download_info.hpp"

#include <gtest/gtest.h>

namespace kzo {
namespace {

using model::DownloadInfo;
using model::DownloadStatus;

model::Item item(std::uint64_t id, DownloadStatus status, std::string file = "a.zip",
                 std::string url = "https://user:pw@example.test/a.zip") {
    model::Item i;
    i.id = id;
    i.status = status;
    i.file_name = std::move(file);
    i.url = std::move(url);
    i.dest = "/d/" + i.file_name;
    return i;
}

TEST(DownloadInfo, AQueuedPlainDownloadOfUnknownSize) {
    model::Settings settings;
    model::Item i = item(3, DownloadStatus::Queued);
    i.error = "old failure";
    DownloadInfo d = model::build_download_info(i, settings, false, true, std::nullopt);
    json::Writer w;
    model::write_download_info(d, w);
    EXPECT_EQ(
        w.text(),
        R"({"id":3,"file":"a.zip","url":"https://user:pw@example.test/a.zip","path":"/d/a.zip","status":"Queued",)"
        R"("size":null,"downloaded":0,"speed":0,"added":null,"category":"General","redownload":true})");
}

TEST(DownloadInfo, FormsKindsAndEstimates) {
    model::Settings settings;
    settings.custom_categories = {model::CustomCategory{2, "Books", "", std::nullopt}};
    model::Item done = item(1, DownloadStatus::Complete);
    done.log = {{10, "a"}, {42, "Complete"}};
    done.category = model::CategoryKind::custom(2);
    DownloadInfo full = model::build_download_info(done, settings, false, true, std::nullopt);
    EXPECT_EQ(full.exists, true);
    EXPECT_EQ(full.finished, 42);
    EXPECT_EQ(full.category, "Books");
    DownloadInfo reduced = model::build_download_info(done, settings, true, true, std::nullopt);
    EXPECT_EQ(reduced.path, "");
    EXPECT_EQ(reduced.url, "https://user@example.test/a.zip");
    EXPECT_FALSE(reduced.exists);

    done.category = model::CategoryKind::custom(9);
    EXPECT_EQ(model::build_download_info(done, settings, false, {}, {}).category, "?");

    model::Item running = item(2, DownloadStatus::Downloading);
    running.size = 1000;
    auto live =
        model::build_download_info(running, settings, false, {}, model::LiveTransfer{99.9, 500, true});
    EXPECT_EQ(live.speed, 99u);
    EXPECT_EQ(live.left, 5u);
    EXPECT_FALSE(live.redownload);
    EXPECT_FALSE(
        model::build_download_info(running, settings, false, {}, model::LiveTransfer{1.0, 0, true}).left);
    // More arrived than the size said: nothing is left, not the whole size again.
    EXPECT_EQ(
        model::build_download_info(running, settings, false, {}, model::LiveTransfer{100.0, 1500, true}).left,
        0u);

    model::Item failed = item(4, DownloadStatus::Error);
    failed.error = "refused";
    failed.remote = model::RemoteSpec{};
    failed.video = model::VideoSpec{};
    auto f = model::build_download_info(failed, settings, false, {}, {});
    EXPECT_EQ(f.error, "refused");
    EXPECT_EQ(f.kind, "torrent");
    EXPECT_FALSE(f.redownload);

    // A torrent's connected peers are the window's figure, not a member of the answer.
    model::Item shared = item(5, DownloadStatus::Complete);
    shared.torrent = model::TorrentSpec{};
    json::Writer w;
    model::write_download_info(model::build_download_info(shared, settings, true, {}, {}), w);
    EXPECT_EQ(w.text().find("peers"), std::string::npos) << w.text();
    EXPECT_NE(w.text().find(R"("kind":"torrent")"), std::string::npos) << w.text();
}

TEST(DownloadInfo, AMagnetIsATorrentDownloadAlsoBeforeItsFileListCame) {
    model::Settings settings;
    const std::string magnet = "magnet:?xt=urn:btih:938b66a891eccf814fdbef60c686e9299e5f0379&dn=share";
    struct Case {
        std::string url;
        DownloadStatus status;
        bool torrent;
    };
    const std::vector<Case> cases = {
        {magnet, DownloadStatus::Queued, true},
        {magnet, DownloadStatus::Stopped, true},
        {magnet, DownloadStatus::Error, true},
        {model::mark_magnet_direct(magnet), DownloadStatus::Queued, true},
        {"https://example.test/share.torrent", DownloadStatus::Stopped, false},
    };
    for (const Case& c : cases) {
        model::Item waiting = item(4, c.status, "share", c.url);
        json::Writer w;
        model::write_download_info(model::build_download_info(waiting, settings, false, {}, {}), w);
        EXPECT_EQ(w.text().find(R"("kind":"torrent")") != std::string::npos, c.torrent) << w.text();
        EXPECT_EQ(w.text().find(R"("redownload":true)") == std::string::npos, c.torrent) << w.text();
    }
}

TEST(DownloadInfo, StateGroupsAndTheFilter) {
    EXPECT_EQ(model::state_group_name("Downloading"), "running");
    EXPECT_EQ(model::state_group_name("complete"), std::nullopt);
    EXPECT_EQ(model::state_group_name("Stopped"), std::nullopt);

    model::Settings settings;
    std::vector<DownloadInfo> all;
    model::Item video = item(1, DownloadStatus::Complete, "Film.MKV", "https://v.example.test/x");
    video.category = model::CategoryKind{model::Category::Video, 0};
    all.push_back(model::build_download_info(video, settings, false, {}, {}));
    all.push_back(
        model::build_download_info(item(2, DownloadStatus::Stopped, "b.zip"), settings, false, {}, {}));

    struct Case {
        std::string_view name;
        model::ApiFilter filter;
        std::vector<std::uint64_t> ids;
    };
    std::vector<Case> cases;
    cases.push_back({"no filter", {}, {1, 2}});
    model::ApiFilter status;
    status.status = "complete";
    cases.push_back({"status ignores ASCII case", status, {1}});
    model::ApiFilter search;
    search.search = "film";
    cases.push_back({"search in the file name, lower-cased", search, {1}});
    model::ApiFilter by_url;
    by_url.search = "v.example";
    cases.push_back({"search in the address", by_url, {1}});
    model::ApiFilter by_name;
    by_name.category = "Films";
    by_name.categories = {{"Video", "Films"}};
    cases.push_back({"category by its shown name", by_name, {1}});
    model::ApiFilter neither;
    neither.category = "Nothing";
    cases.push_back({"category matching neither", neither, {}});
    model::ApiFilter queue;
    queue.queue_ids = std::vector<std::uint64_t>{2};
    cases.push_back({"queue", queue, {2}});
    for (const Case& c : cases) {
        std::vector<std::uint64_t> got;
        for (const DownloadInfo& d : model::filter_downloads(all, c.filter)) got.push_back(d.id);
        EXPECT_EQ(got, c.ids) << c.name;
    }
}

TEST(DownloadInfo, RecentAnswerSearchCountsFilterLimitAndSize) {
    model::Settings settings;
    std::vector<DownloadInfo> all;
    all.push_back(model::build_download_info(
        item(1, DownloadStatus::Complete, "one.zip", "https://example.test/1"), settings, false, {}, {}));
    all.push_back(model::build_download_info(
        item(2, DownloadStatus::Stopped, "two.zip", "https://example.test/2"), settings, false, {}, {}));
    all.push_back(model::build_download_info(
        item(3, DownloadStatus::Downloading, "three.iso", "https://other.test/3"), settings, false, {}, {}));

    auto r = model::select_recent(all, "  ZIP\u00a0example ", "all", 10, 7);
    EXPECT_EQ(r.counts, (model::RecentCounts{2, 0, 1, 0}));
    ASSERT_EQ(r.downloads.size(), 2u);
    EXPECT_EQ(r.downloads[0].id, 2u) << "newest first";
    EXPECT_EQ(r.running, 1u) << "running counts the whole list";

    auto none = model::select_recent(all, "", "done", 0, 0);
    EXPECT_TRUE(none.downloads.empty());
    EXPECT_EQ(none.counts.all, 3u);
    EXPECT_EQ(model::select_recent(all, "", "done", 10, 0).downloads.size(), 1u);

    none.icons = {{"z", "1"}, {"a", "2"}};
    EXPECT_EQ(model::write_recent_summary(none),
              R"({"downloads":[],"counts":{"all":3,"running":1,"done":1,"failed":0},"running":1,"speed":0,)"
              R"("icons":{"a":"2","z":"1"},"share":false})");

    model::RecentAnswer big;
    for (int i = 0; i < 3; ++i) {
        DownloadInfo d = all[0];
        d.file = std::string(300 * 1024, 'x');
        d.icon = i == 2 ? "old" : "new";
        big.downloads.push_back(d);
    }
    big.icons = {{"new", "n"}, {"old", "o"}};
    std::string text = model::fit_recent_summary(big);
    EXPECT_LE(text.size(), model::kRecentMaxBytes);
    EXPECT_EQ(big.downloads.size(), 1u);
    EXPECT_EQ(big.icons.count("old"), 0u);
    EXPECT_EQ(big.icons.count("new"), 1u);
}

TEST(DownloadInfo, RecentSearchLowersEveryScript) {
    model::Settings settings;
    std::vector<DownloadInfo> all;
    const auto add = [&](std::uint64_t id, std::string file, std::string url) {
        all.push_back(model::build_download_info(item(id, DownloadStatus::Complete, file, url), settings,
                                                 false, {}, {}));
    };
    add(1, "ŁÓDŹ.txt", "http://127.0.0.1/a");
    add(2, "ΟΔΟΣ 1.pdf", "http://127.0.0.1/b");
    add(3, "İSTANBUL.txt", "http://127.0.0.1/c");
    add(4, "ҐАНОК.zip", "http://127.0.0.1/d");
    add(5, "ԱՐԱՄ.bin", "http://127.0.0.1/e");
    add(6, "x.bin", "https://example.test/ŻÓŁW/x.bin");
    struct Case {
        const char* search;
        std::vector<std::uint64_t> ids;  // newest first
    };
    // A capital sigma ending a word lowers to the final form; a dotted capital I keeps its dot as a
    // combining mark.
    const Case cases[] = {
        {"łódź", {1}},  {"ŁÓDŹ", {1}},           {"οδος", {2}},    {"οδοσ", {}},
        {"ΟΔΟΣ", {2}},  {"i\u0307stanbul", {3}}, {"istanbul", {}}, {"İstanbul", {3}},
        {"ґанок", {4}}, {"արամ", {5}},           {"żółw", {6}},    {"łódź txt", {1}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> got;
        for (const DownloadInfo& d : model::select_recent(all, c.search, "all", 10, 0).downloads)
            got.push_back(d.id);
        EXPECT_EQ(got, c.ids) << c.search;
    }
}

TEST(DownloadInfo, TextsOfTheCommandLine) {
    EXPECT_EQ(
        model::unknown_status_text("done\n"),
        R"(Unknown status "done\n": use one of ["Queued", "Downloading", "Stopped", "Complete", "Error"].)");
    std::vector<std::string> queues{"Main download queue", "Q \"2\""};
    EXPECT_EQ(model::unknown_queue_text("x", queues),
              R"(Unknown queue "x": the app has queues ["Main download queue", "Q \"2\""].)");
    EXPECT_EQ(model::split_search_words("a\u2003 b\tc "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(model::search_lower("ÄBC Ωмир"), "äbc ωмир");
    EXPECT_EQ(model::write_act_answer(model::refused_act_answer("gone")), R"({"done":false,"why":"gone"})");
    EXPECT_EQ(model::write_act_answer({true, std::nullopt}), R"({"done":true})");
}

}  // namespace
}  // namespace kzo
