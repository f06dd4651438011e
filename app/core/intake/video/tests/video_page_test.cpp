// The video window's rules without a window: presets and labels, the file name and its part suffix, the
// part's times, a looked-up video put in, the playlist part's paging and names, the download buttons.

#include "app/core/view/video/video_page.hpp"

#include <gtest/gtest.h>

#include <random>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/video/playlist_part.hpp"
#include "app/core/view/video/video_lookup_apply.hpp"
#include "app/core/view/video/video_options.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "app/core/view/video/video_presets.hpp"
#include "platform/text/text.hpp"
#include "testing/fuzz_input.hpp"

namespace kzo::app {
namespace {

const std::string kLri = "\xE2\x81\xA6";
const std::string kPdi = "\xE2\x81\xA9";

// Labels put this pair of marks round their technical part only, such as `1080p`. Expected texts
// are built through here, so a misplaced mark shows up as a difference.
std::string ltr(std::string_view text) {
    return kLri + std::string(text) + kPdi;
}

// Has both a video and an audio codec, so the format can be downloaded as one file without joining
// streams.
tools::Format picture(std::string id, std::uint32_t height, std::string ext = "mp4") {
    tools::Format f;
    f.id = std::move(id);
    f.ext = std::move(ext);
    f.height = height;
    f.vcodec = "avc1";
    f.acodec = "mp4a";
    f.size = 100'000'000;
    f.approx = false;
    return f;
}

tools::VideoInfo talk(double duration) {
    tools::VideoInfo info;
    info.title = "Talk";
    info.duration = duration;
    info.formats = {picture("18", 360), picture("22", 720)};
    return info;
}

// A page as it stands after a successful look-up. `address` must equal `looked_up_address` or the
// download buttons are blocked, and `folder` must equal `video_folder` for the folder to follow
// the kind of file.
VideoPage looked_up(double duration) {
    VideoPage page;
    page.address = page.looked_up_address = "https://video.example.org/talk";
    page.helpers = VideoHelpers{"/tools", "/bin/yt-dlp", "/bin/ffmpeg", false, true};
    page.video_folder = page.folder = "/home/u/Videos";
    page.audio_folder = "/home/u/Music";
    apply_video_lookup(page, talk(duration));
    return page;
}

// Without ffmpeg only ready-made files can be offered, so the selectors start with `b`. With it,
// separate picture and sound can be joined (`bv*+ba`) and sound can be converted, which adds seven
// presets.
TEST(VideoPresets, WithAndWithoutFfmpeg) {
    const auto plain = quality_presets(false);
    ASSERT_EQ(plain.size(), 9u);
    EXPECT_EQ(plain[0].selector, "b");
    // The part after the slash is a fallback: `<=?` also accepts formats whose height is unknown.
    EXPECT_EQ(plain[5].selector, "b[height<=720]/b[height<=?720]");
    EXPECT_EQ(plain[8].selector, "ba");
    EXPECT_EQ(plain[8].extension, "m4a");
    const auto full = quality_presets(true);
    ASSERT_EQ(full.size(), 16u);
    EXPECT_EQ(full[0].selector, "bv*+ba/b");
    EXPECT_EQ(full[4].label, "Up to 1080p");
    EXPECT_EQ(full[5].selector, "bv*[height<=720]+ba/b[height<=720]/b[height<=?720]");
    EXPECT_EQ(full[9].label, "Audio only " + ltr("MP3 VBR"));
    // The converted presets use a form of their own, a kind and a rate: `mp3:0` stands behind the
    // VBR label and `mp3:320` behind a fixed rate. Opus and FLAC leave the rate out but keep the
    // colon.
    EXPECT_EQ(full[9].selector, "mp3:0");
    EXPECT_EQ(full[10].selector, "mp3:320");
    EXPECT_EQ(full[14].selector, "opus:");
    EXPECT_EQ(full[15].selector, "flac:");
    EXPECT_EQ(full[15].extension, "flac");
}

TEST(VideoPresets, ChoiceLabels) {
    struct Case {
        std::string label, shown;
    };
    // The leading words stay outside the marks and the rest goes inside. Without a quality the
    // compatible label still gets its dot and an empty pair, and a label with no known opening is
    // wrapped whole.
    const Case cases[] = {
        {"Most compatible (H.264 + AAC) \xC2\xB7 1080p",
         "Most compatible (H.264 + AAC) \xC2\xB7 " + ltr("1080p")},
        {"Most compatible (H.264 + AAC)", "Most compatible (H.264 + AAC) \xC2\xB7 " + ltr("")},
        {"Audio only original m4a", "Audio only, original " + ltr("m4a")},
        {"Audio only MP3 320 kbps", "Audio only " + ltr("MP3 320 kbps")},
        {"1080p", ltr("1080p")},
        {"1080p60 HDR VP9", ltr("1080p60 HDR VP9")},
    };
    for (const Case& c : cases) EXPECT_EQ(choice_label(c.label), c.shown) << c.label;
}

TEST(VideoFields, FileNameFollowsTheTitleAndThePart) {
    tools::Choice mp4;
    mp4.ext = "mp4";
    // A slash or a colon in the title would break the path or be refused by some file systems, so
    // each becomes an underscore.
    EXPECT_EQ(default_video_file_name("a/b:c", mp4), "a_b_c.mp4");

    VideoPage page = looked_up(600);
    EXPECT_EQ(page.file_name, "Talk.mp4");
    page.only_part = true;
    page.from_text = "1:30";
    page.to_text = "2:05";
    apply_part_suffix(page);
    EXPECT_EQ(page.file_name, "Talk (1m30s-2m05s).mp4");
    page.to_text = "3:00";
    apply_part_suffix(page);
    EXPECT_EQ(page.file_name, "Talk (1m30s-3m00s).mp4") << "the suffix is replaced, not added";
    // 0:00 to 10:00 covers all 600 seconds, which is not a valid part, so there is no new suffix
    // to write.
    page.from_text = "0:00";
    page.to_text = "10:00";
    apply_part_suffix(page);
    EXPECT_EQ(page.file_name, "Talk (1m30s-3m00s).mp4") << "the whole video keeps the last name";
    // This no longer equals the name the page wrote last, which is how a typed name is told from
    // an automatic one.
    page.file_name = "Mine.mp4";
    page.to_text = "4:00";
    apply_part_suffix(page);
    EXPECT_EQ(page.file_name, "Mine.mp4") << "a typed name is left alone";
    // Choosing another quality is the exception: it replaces even a typed name. Only the first
    // four letters are compared, since a suffix may follow.
    page.chosen = 1;
    refresh_video_file_name(page);
    EXPECT_EQ(page.file_name.substr(0, 4), "Talk") << "another quality writes the name anew";
}

TEST(VideoFields, PartRanges) {
    struct Case {
        const char *from, *to;
        PartCheck check;
    };
    // To must come after From, must not pass the end, and the two must not span the whole video.
    // Starting one second in is enough to make 0:01 to 10:00 a real part, 1 to 600.
    const Case cases[] = {
        {"1:30", "2:05", PartRange{90, 125, false}}, {"2:00", "1:00", PartInvalid::NotAfter},
        {"x", "1:00", PartInvalid::Unreadable},      {"0:00", "10:01", PartInvalid::PastEnd},
        {"0:00", "10:00", PartInvalid::Whole},       {"0:01", "10:00", PartRange{1, 600, false}},
    };
    // The length of 599.2 s counts as 600, so 10:00 is still a valid end and 10:01 is past it.
    VideoPage page = looked_up(599.2);
    EXPECT_EQ(check_part_range(page), PartCheck{NoPart{}});
    page.only_part = true;
    for (const Case& c : cases) {
        page.from_text = c.from;
        page.to_text = c.to;
        EXPECT_EQ(check_part_range(page), c.check) << c.from << " " << c.to;
    }
    // From is still 0:01 from the last case. With no length there is no end to check against, so
    // 99:00 passes as 5940 seconds.
    page.result->duration.reset();
    page.to_text = "99:00";
    EXPECT_EQ(check_part_range(page), (PartCheck{PartRange{1, 5940, false}})) << "no length: any end";
}

TEST(VideoFields, TimeFields) {
    // While typing, anything but digits and colons is thrown out and the text is cut at ten
    // characters.
    EXPECT_EQ(time_field_text("ab1:2x3"), "1:23");
    EXPECT_EQ(time_field_text("12345678901"), "1234567890");
    // An empty field counts as zero, and steps stop at zero and at the maximum: 9:55 plus 10 s
    // would be 10:05 but is held at 600 s. The last argument asks for the form with hours.
    EXPECT_EQ(step_time_text("", 1, std::nullopt, false), "0:01");
    EXPECT_EQ(step_time_text("0:05", -10, std::nullopt, false), "0:00");
    EXPECT_EQ(step_time_text("", 1, std::nullopt, true), "0:00:01");
    EXPECT_EQ(step_time_text("9:55", 10, 600, false), "10:00") << "kept to the maximum";
    // A bare number is read as seconds, so 90 becomes 1:30. An unfinished `1:` yields nothing, so
    // the caller has no settled text to put in.
    EXPECT_EQ(settle_time_text("90", std::nullopt, false), "1:30");
    EXPECT_EQ(settle_time_text("1:", std::nullopt, false), std::nullopt);
}

TEST(VideoLookupApply, PartFieldsFromTheLength) {
    EXPECT_EQ(looked_up(1830).to_text, "30:30");
    // 3725 s is 1 h 2 min 5 s. From an hour up, both fields take the form with hours, so From
    // reads 0:00:00 and not 0:00.
    const VideoPage long_one = looked_up(3725);
    EXPECT_EQ(long_one.to_text, "1:02:05");
    EXPECT_EQ(long_one.from_text, "0:00:00");
    VideoPage asked;
    // A requested start beyond the end is held to the length: 4000 becomes 1830, or 30:30. It also
    // turns the part on, and the request is cleared so that a later look-up does not apply it
    // again.
    asked.start_request = 4000;
    asked.helpers = VideoHelpers{};
    apply_video_lookup(asked, talk(1830));
    EXPECT_EQ(asked.from_text, "30:30");
    EXPECT_TRUE(asked.only_part);
    EXPECT_FALSE(asked.start_request);
    VideoPage no_length;
    no_length.helpers = VideoHelpers{};
    // Half a second gives no usable end, so To stays empty.
    tools::VideoInfo info = talk(0.5);
    apply_video_lookup(no_length, info);
    EXPECT_EQ(no_length.to_text, "");
    // A result without formats is an error on the page, even though the look-up itself succeeded.
    info.formats.clear();
    apply_video_lookup(no_length, info);
    ASSERT_TRUE(no_length.error);
    EXPECT_EQ(video_page_error_text(*no_length.error), "No video this can download on that page");
}

TEST(VideoLookupApply, SubtitlesAndDirectTitles) {
    const std::vector<tools::SubtitleChoice> subs{{"de", "German", false},
                                                  {"pt-PT", "Portuguese", false},
                                                  {"en-orig", "English", true},
                                                  {"en", "English", true}};
    // The result is a place in the menu, not an index into `subs`: 0 is no subtitle and 1 answers
    // `all`, so the fourth track is 5. The exact `en` wins over the earlier `en-orig`.
    EXPECT_EQ(preselect_subtitle(subs, {{"en"}, false, false}), 5u);
    // A bare language also finds its regional form: `pt` leads to `pt-PT`.
    EXPECT_EQ(preselect_subtitle(subs, {{"pt"}, false, false}), 3u);
    EXPECT_EQ(preselect_subtitle(subs, {{"all"}, false, false}), 1u);
    EXPECT_EQ(preselect_subtitle(subs, {}), 0u);
    // Only one track here is not flagged, and asking for all leads to that track at place 2, past
    // the flagged one listed first.
    EXPECT_EQ(preselect_subtitle({{"fr", "French", true}, {"de", "German", false}}, {{"all"}, false, false}),
              2u);

    VideoPage page;
    // The spaces and the extension must both go, whatever the extension's letter case, to leave
    // `clip`.
    page.opened_with.name = " clip.MP4 ";
    tools::VideoInfo info;
    info.generic_page = true;
    EXPECT_EQ(direct_link_title(page, info, "https://x.test/a"), "clip");
    // On a page that is not generic, the given name replaces the title only if the title merely
    // repeats the address's file name: `my%20clip.mp4` decodes to `my clip`, while `other.mp4`
    // does not fit.
    info.generic_page = false;
    info.title = "my clip";
    EXPECT_EQ(direct_link_title(page, info, "https://x.test/v/my%20clip.mp4"), "clip");
    EXPECT_EQ(direct_link_title(page, info, "https://x.test/v/other.mp4"), std::nullopt);
    // Nothing is left once the extension is taken off, so there is no title to offer.
    page.opened_with.name = ".mp4";
    EXPECT_EQ(direct_link_title(page, info, "https://x.test/v/my%20clip.mp4"), std::nullopt);
}

TEST(VideoFields, FolderFollowsTheKind) {
    VideoPage page = looked_up(60);
    tools::Choice mp3;
    mp3.label = "Audio only MP3 320 kbps";
    mp3.selector = "mp3:320";
    mp3.ext = "mp3";
    page.choices.push_back(mp3);
    page.chosen = page.choices.size() - 1;
    refresh_video_file_name(page);
    EXPECT_EQ(page.folder, "/home/u/Music");
    page.chosen = 0;
    refresh_video_file_name(page);
    EXPECT_EQ(page.folder, "/home/u/Videos");
    // Neither the audio nor the video folder, so it counts as the user's choice and switching the
    // kind of file must not overwrite it.
    page.folder = "/srv/mine";
    page.chosen = page.choices.size() - 1;
    refresh_video_file_name(page);
    EXPECT_EQ(page.folder, "/srv/mine") << "a chosen folder stays";
}

tools::Choice choice(std::string selector, std::string ext) {
    tools::Choice c;
    // The label has to be copied before the next line moves the selector away.
    c.label = selector;
    c.selector = std::move(selector);
    c.ext = std::move(ext);
    return c;
}

// The options of a looked-up video with one German subtitle track and the one quality given.
VideoOptionStates states_for(const tools::Choice& chosen, bool ffmpeg, bool only_part, std::size_t subtitle) {
    VideoPage page = looked_up(600);
    // With this single track, subtitle place 0 means none and place 1 means German.
    page.subtitles = {{"de", "German", false}};
    page.choices = {chosen};
    page.chosen = 0;
    page.subtitle_index = subtitle;
    page.only_part = only_part;
    // Only the ffmpeg path is removed; yt-dlp stays, so the states show what ffmpeg alone decides.
    if (!ffmpeg) page.helpers->ffmpeg.reset();
    return video_option_states(page);
}

// An `OptionState` pairs whether the option is enabled with its hover text. An empty text on a
// disabled option means that no reason is shown, as when no subtitle is chosen.
TEST(VideoOptions, EnablingAndHoversFollowTheChoiceAndTheHelpers) {
    struct Case {
        const char* what;
        tools::Choice chosen;
        bool ffmpeg, only_part;
        std::size_t subtitle;
        OptionState embed_subs, only, chapters, split, cover;
    };
    const OptionState on{true, {}};
    const std::string_view needs = "This needs ffmpeg";
    const std::string_view alone = "A part is saved without the video's chapters and subtitles";
    const std::string_view not_audio = "Only an audio file gets a cover: a video is saved as it is";
    // Each row changes the file kind, ffmpeg, the part or the subtitle and lists all five states.
    // Where several reasons apply, the row fixes which one is shown: without ffmpeg a video's
    // cover says it needs ffmpeg, not that it needs an audio file. An MP3 cannot hold chapters but
    // can still be split by them.
    const Case cases[] = {
        {"mp4 video", choice("22", "mp4"), true, false, 1, on, on, on, on, {false, not_audio}},
        {"webm video, subtitles",
         choice("248", "webm"),
         true,
         false,
         1,
         {false, "Only MP4 and MKV videos can hold subtitles"},
         on,
         on,
         on,
         {false, not_audio}},
        {"no ffmpeg",
         choice("22", "mp4"),
         false,
         false,
         1,
         {false, needs},
         {false, needs},
         {false, needs},
         {false, needs},
         {false, needs}},
        {"mp3",
         choice("mp3:320", "mp3"),
         true,
         false,
         0,
         {false, {}},
         on,
         {false, "MP3, Opus and FLAC files are saved without chapters"},
         on,
         on},
        {"webm sound",
         choice("251/ba", "webm"),
         true,
         false,
         0,
         {false, {}},
         on,
         on,
         on,
         {false, "A WebM file can't hold a cover: choose M4A, MP3, Opus or FLAC"}},
        {"m4a sound", choice("140", "m4a"), true, false, 0, {false, {}}, on, on, on, on},
        {"a part",
         choice("22", "mp4"),
         true,
         true,
         1,
         {false, {}},
         on,
         {false, alone},
         {false, alone},
         {false, not_audio}},
    };
    for (const Case& c : cases) {
        const VideoOptionStates s = states_for(c.chosen, c.ffmpeg, c.only_part, c.subtitle);
        EXPECT_EQ(s.embed_subtitles, c.embed_subs) << c.what;
        EXPECT_EQ(s.only_part, c.only) << c.what;
        EXPECT_EQ(s.embed_chapters, c.chapters) << c.what;
        EXPECT_EQ(s.split_chapters, c.split) << c.what;
        EXPECT_EQ(s.cover, c.cover) << c.what;
    }
}

// Two separate reasons block a part even with ffmpeg there: a playlist, and a video whose length
// is not known. Each has its own hover text.
TEST(VideoOptions, APartNeedsASingleVideoOfKnownLength) {
    VideoPage listed;
    listed.helpers = VideoHelpers{"/tools", "/bin/yt-dlp", "/bin/ffmpeg", false, true};
    listed.playlist = new_playlist_part(3, "List", {}, "https://x.test/l", {}, {});
    EXPECT_EQ(video_option_states(listed).only_part,
              (OptionState{false, "A playlist's videos are downloaded whole"}));
    VideoPage unknown = looked_up(600);
    unknown.result->duration.reset();
    EXPECT_EQ(video_option_states(unknown).only_part,
              (OptionState{false, "The site doesn't say how long this video is"}));
}

TEST(VideoPage, DownloadButtons) {
    VideoPage page = looked_up(600);
    // No value means that nothing blocks the buttons; each step below then brings in one obstacle.
    EXPECT_EQ(download_block(page), std::nullopt);
    page.address = "https://video.example.org/other";
    EXPECT_EQ(download_block(page), DownloadBlock::AddressChanged);
    EXPECT_EQ(download_hover(page), "Look up the new address first");
    page.address = page.looked_up_address;
    // A name of spaces counts as empty. The button is blocked but has no hover text.
    page.file_name = "  ";
    EXPECT_EQ(download_block(page), DownloadBlock::NothingToDownload);
    EXPECT_EQ(download_hover(page), "");
    page.file_name = "Talk.mp4";
    // The hover passes on the part's own error, so the user sees which field to correct.
    page.only_part = true;
    page.from_text = "2:00";
    page.to_text = "1:00";
    EXPECT_EQ(download_block(page), DownloadBlock::PartError);
    EXPECT_EQ(download_hover(page), "To must come after From");
    // With the part turned off, its wrong times no longer count. The block that follows comes only
    // from the install slot, whose mere presence makes the page busy.
    page.only_part = false;
    page.install = std::make_shared<VideoInstallSlot>();
    EXPECT_EQ(download_block(page), DownloadBlock::Busy);
    EXPECT_EQ(download_block(VideoPage{}), DownloadBlock::NothingToDownload);
}

TEST(VideoPage, LookupPossibleOnlyForWebAddressesWithYtDlp) {
    struct Case {
        const char* address;
        bool ytdlp, possible;
    };
    // Spaces round the address are allowed, but the scheme must be written out and be http or
    // https. The last case shows that a good address is not enough without yt-dlp.
    const Case cases[] = {{"https://x.test/v", true, true},
                          {" http://x.test/v ", true, true},
                          {"ftp://x.test/v", true, false},
                          {"x.test/v", true, false},
                          {"https://x.test/v", false, false}};
    for (const Case& c : cases) {
        VideoPage page;
        page.address = c.address;
        page.helpers = VideoHelpers{};
        if (c.ytdlp) page.helpers->ytdlp = "/bin/yt-dlp";
        EXPECT_EQ(lookup_possible(page), c.possible) << c.address;
    }
}

TEST(VideoPage, ManyEntriesAskFirst) {
    VideoPage page;
    page.playlist = new_playlist_part(std::nullopt, "List", {}, "https://x.test/l", {}, {});
    // Set directly, without entries, because the question depends on the count alone: 500
    // downloads start unasked and 501 bring up the question.
    page.playlist->ticked_count = 500;
    EXPECT_FALSE(ask_many_downloads(page, true));
    page.playlist->ticked_count = 501;
    EXPECT_TRUE(ask_many_downloads(page, false));
    EXPECT_EQ(page.confirm_title, "Add many downloads");
    EXPECT_EQ(page.confirm_text, "Add 501 downloads to the list? Each video gets its own row.");
    // The second argument is kept on the page, so that the choice between starting and queueing is
    // still known when the user confirms.
    EXPECT_FALSE(page.confirm_start_now);
}

TEST(PlaylistPart, MoreAfterEachListing) {
    struct Case {
        bool paged;
        std::optional<std::uint64_t> total;
        std::uint64_t listed, taken;
        bool failed, more;
    };
    // Without a total, a full page of 50 suggests more and a short one of 20 ends the list.
    // Reaching the total ends it too, even after a full page. A failed listing leaves the way open
    // to try again, except at 20000 entries, where listing stops for good.
    const Case cases[] = {
        {true, std::nullopt, 50, 50, false, true},   {true, std::nullopt, 100, 50, false, true},
        {true, std::nullopt, 120, 20, false, false}, {true, std::nullopt, 0, 0, true, true},
        {false, 300, 300, 300, false, false},        {false, 300, 120, 120, true, true},
        {true, 100, 100, 50, false, false},          {true, std::nullopt, 20000, 50, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(more_after_listing(c.paged, c.total, c.listed, c.taken, c.failed), c.more)
            << c.paged << " " << c.listed << " " << c.taken;
}

TEST(PlaylistPart, TicksNeverTouchUnavailableEntries) {
    PlaylistPart part;
    // The last field marks the second entry as unavailable. `ticked` has one flag per entry, and
    // `ticked_count` must equal the number of set flags after each operation.
    part.entries = {{std::nullopt, "https://x.test/1", "One", 1, false},
                    {std::nullopt, "https://x.test/2", "Two", 2, true}};
    part.ticked = {true, false};
    part.ticked_count = 1;
    toggle_entry(part, 1);
    EXPECT_EQ(part.ticked_count, 1u);
    select_no_entries(part);
    EXPECT_EQ(part.ticked_count, 0u);
    select_all_entries(part);
    EXPECT_EQ(part.ticked, (std::vector<bool>{true, false}));
    EXPECT_EQ(part.ticked_count, 1u);
    // A place past the end is ignored, so neither the flags nor the count may change.
    toggle_entry(part, 7);
    EXPECT_EQ(part.ticked_count, 1u);
}

TEST(PlaylistPart, FileNamesAreNumberedWithinAGo) {
    // Names are compared without regard to letter case, as some file systems do. The third,
    // `clip`, therefore meets both `Clip.mp4` and `Clip (1).mp4` and gets number 2, but keeps its
    // own spelling.
    const auto names = playlist_file_names({"Clip", "Clip", "clip", "a/b"}, "mp4", {});
    EXPECT_EQ(names, (std::vector<std::string>{"Clip.mp4", "Clip (1).mp4", "clip (2).mp4", "a_b.mp4"}));
    // The callback reports names already held elsewhere, and the numbering steps over them just as
    // it does over names from the same go.
    const auto held =
        playlist_file_names({"Clip"}, "mp4", [](std::string_view n) { return n == "Clip.mp4"; });
    EXPECT_EQ(held, (std::vector<std::string>{"Clip (1).mp4"}));
}

TEST(VideoPage, GoHandsTheChoiceToTheIntake) {
    VideoPage page = looked_up(300);
    page.only_part = true;
    page.from_text = "1:00";
    page.to_text = "1:30";
    apply_part_suffix(page);
    page.start_now = false;
    // The request joins the folder with the page's file name, suffix included, and turns the time
    // texts into seconds: 1:00 to 1:30 becomes 60 to 90.
    const auto request = video_download_of(page, "/home/u/Videos");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->address.serialize(), "https://video.example.org/talk");
    EXPECT_EQ(request->path, "/home/u/Videos/Talk (1m00s-1m30s).mp4");
    EXPECT_EQ(request->part, (model::VideoCut{60, 90, false}));
    EXPECT_EQ(request->selector, page.choices[0].selector);
    EXPECT_FALSE(request->start_now);
    // The name was written by the page and not typed, so the request does not count as named.
    EXPECT_FALSE(request->named);
    // An address that cannot be parsed gives no request at all, rather than one with an empty
    // address.
    page.address = "not an address";
    EXPECT_FALSE(video_download_of(page, "/x"));
}

// Hostile titles and labels: no crash, valid UTF-8 out, no path separators in names.
TEST(VideoFuzz, LabelsNamesAndSuffixes) {
    // The fixed seed puts the generator in the same state on each run, so a failing input can be
    // met again.
    std::mt19937 rng(54);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = testing::random_input(rng, 80);
        (void)choice_label(text);
        (void)choice_label("Audio only" + text);
        (void)choice_label("Most compatible (H.264 + AAC)" + text);
        tools::Choice c;
        c.ext = "mp4";
        const std::string name = default_video_file_name(text, c);
        EXPECT_TRUE(platform::is_valid_utf8(name));
        EXPECT_EQ(name.find('/'), std::string::npos);
        VideoPage page = looked_up(600);
        // Both fields get the same text so that the random name counts as the page's own;
        // otherwise it would be taken for a typed name and get no suffix.
        page.file_name = text;
        page.last_auto_name = text;
        page.only_part = true;
        page.from_text = "0:10";
        page.to_text = "0:20";
        apply_part_suffix(page);
        // The suffix goes before the extension, or at the very end when the random name has none,
        // so both places are accepted.
        EXPECT_TRUE(page.file_name.ends_with("(10s-20s)") ||
                    page.file_name.find("(10s-20s).") != std::string::npos)
            << page.file_name;
    }
}

}  // namespace
}  // namespace kzo::app
