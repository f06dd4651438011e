/*
 * Checks how a file name becomes an icon: the name gives a key, the key gives freedesktop and
 * theme names, and those give a built-in picture or one found on the desktop. A fixture writes a
 * MIME database and icon themes into a temporary folder and points the XDG variables there, so the
 * desktop lookup has known answers. The painting tests run a harness pass to start a background
 * lookup, poll its entry, and then look at the shapes of a later pass. The icon theme and the
 * KZO_SYSTEM_ICONS variable are process-wide state, so tests that set them put them back at the
 * end.
 */
#include "ui/icons/file_icons.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/desktop/desktop_icons.hpp"
#include "testing/environment.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/images/image_decode.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kzo::testing::write_file;

// The table is matched exactly as given: "PDF" in capitals falls to plain text here, because
// lower-casing happens earlier, when the key is made from a file name. "z" is known and "q" is
// not, so a single letter is looked up like any other extension.
TEST(FileKinds, ExtensionsNameTheirKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"pdf", "x-office-document"},
        {"torrent", "text-x-generic"},
        {"PDF", "text-x-generic"},
        {"appimage", "application-x-executable"},
        {"flatpak", "package-x-generic"},
        {"numbers", "x-office-spreadsheet"},
        {"vcard", "x-office-address-book"},
        {"z", "package-x-generic"},
        {"q", "text-x-generic"},
        {"abcdef", "text-x-generic"},
        {"svg", "x-office-drawing"},
        {"xml", "text-html"},
        {"ts", "video-x-generic"},
        {"key", "x-office-presentation"},
        {"", "text-x-generic"},
        {"appimages", "text-x-generic"},
    };
    for (const auto& [ext, name] : cases)
        EXPECT_EQ(freedesktop_icon_name(FileIconKey::file(ext)), name) << ext;
    EXPECT_EQ(freedesktop_icon_name(FileIconKey::file({})), "text-x-generic");
    EXPECT_EQ(freedesktop_icon_name(FileIconKey::folder()), "folder");
    EXPECT_EQ(freedesktop_icon_name(FileIconKey::folder_open()), "folder-open");
}

TEST(FileIconChoice, NamesKeysAndThemeIds) {
    struct Case {
        const char* name;
        const char* key_text;
        const char* theme_id;
    };
    // The extension is what follows the last dot of the last path part, in lower case. A leading
    // dot (".profile"), a trailing dot ("name.") and a dot in a folder name, with either kind of
    // slash, give no extension. One of 16 bytes is kept, one of 17 is dropped.
    const Case cases[] = {
        {"Report.PDF", "File(Some(\"pdf\"))", "ft-pdf"},
        {"archive.tar.gz", "File(Some(\"gz\"))", "ft-archive"},
        {".profile", "File(None)", "ft-text"},
        {"name.", "File(None)", "ft-text"},
        {"x.abcdefghijklmnopq", "File(None)", "ft-text"},  // 17 bytes after the dot
        {"x.abcdefghijklmnop", "File(Some(\"abcdefghijklmnop\"))", "ft-text"},
        {"C:\\old.files\\report", "File(None)", "ft-text"},
        {"/home/a.b/movie.MKV", "File(Some(\"mkv\"))", "ft-video"},
        {"x.torrent", "File(Some(\"torrent\"))", "ft-torrent"},
        {"x.qqq", "File(Some(\"qqq\"))", "ft-text"},
        {"card.vcf", "File(Some(\"vcf\"))", "ft-generic"},
        {"day.ics", "File(Some(\"ics\"))", "ft-generic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileIconKey key = file_icon_key_of_name(c.name);
        EXPECT_EQ(file_icon_key_text(key), c.key_text);
        EXPECT_EQ(theme_file_icon_id(key), c.theme_id);
    }
    EXPECT_EQ(theme_file_icon_id(FileIconKey::folder_open()), "cat-folder-open");
}

TEST(FileIconChoice, BuiltInPicturesAndDataUris) {
    // Size 16 has a PNG of its own, while 24 takes the scalable SVG. A name outside the set still
    // gives a picture, application-certificate, in the folder of the size asked for.
    EXPECT_EQ(tango_icon_source("package-x-generic", 16).address,
              "bytes://kzo/file-icon/tango/16/package-x-generic.png");
    EXPECT_EQ(tango_icon_source("folder", 24).address, "bytes://kzo/file-icon/tango/scalable/folder.svg");
    EXPECT_EQ(tango_icon_source("no-such", 32).address,
              "bytes://kzo/file-icon/tango/32/application-certificate.png");
    // Goes through the whole built-in set by index, at two PNG sizes and one scalable size, and
    // decodes each picture, so a broken or missing embedded file is reported by its address.
    for (std::size_t i = 0; i < kBuiltinFileIconCount; ++i)
        for (std::uint32_t size : {16u, 32u, 48u}) {
            const auto src = tango_icon_source(builtin_file_icon_name(i), size);
            ASSERT_TRUE(src.bytes) << src.address;
            EXPECT_TRUE(decode_image(*src.bytes, static_cast<int>(size), static_cast<int>(size)))
                << src.address;
        }
    EXPECT_TRUE(silk_icon("page_white_zip"));
    EXPECT_FALSE(silk_icon("page_black"));
    // One, two and three input bytes cover both padding lengths and none. The last case reaches
    // the two special characters: the bits of FB FF split into 62, 63 and 60, which are "+", "/"
    // and "8", and one "=" fills the group.
    const std::pair<std::string, std::string> uris[] = {
        {"", "data:image/png;base64,"},
        {"f", "data:image/png;base64,Zg=="},
        {"fo", "data:image/png;base64,Zm8="},
        {"foo", "data:image/png;base64,Zm9v"},
        {"\xfb\xff", "data:image/png;base64,+/8="},
    };
    for (const auto& [in, out] : uris)
        EXPECT_EQ(
            data_uri("image/png", std::span(reinterpret_cast<const std::uint8_t*>(in.data()), in.size())),
            out);
}

// A fixture icon theme and MIME database in a temporary XDG_DATA_DIRS; malformed lines of each file are
// skipped, not fatal.
class DesktopIcons : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path share = dir_.path() / "share";
        // Each line is weight:type:pattern. The line with weight "x" is skipped, so "bad" has no
        // type. "kzt" is listed with weights 50 and 40 so that the choice by weight shows, and
        // "*.KZP" is in capitals to test matching without regard to case.
        write_file(share / "mime" / "globs2",
                   "# comment\nnot a line\nx:application/bad:*.bad\n50:application/x-kzo-test:*.kzt\n"
                   "40:text/other:*.kzt\n60:image/x-kzo-pic:*.KZP\n50:application/x-kzo-test:*.kzn\n");
        write_file(share / "mime" / "icons", "garbage\napplication/x-kzo-test:kzo-test-icon\n");
        write_file(share / "mime" / "generic-icons", "image/x-kzo-pic:image-x-generic\n");
        // The index lists five folders, but "broken" has a size that is no number and "missing"
        // has no section. Both must drop out without spoiling the three good ones.
        write_file(
            share / "icons" / "FixtureTheme" / "index.theme",
            "[Icon Theme]\nName=Fixture\nDirectories=16,32,scalable,broken,missing\n\n[16]\nSize=16\n"
            "[32]\nSize=32\n[scalable]\nSize=48\nType=Scalable\nMinSize=40\nMaxSize=256\n[broken]\nSize=x\n");
        const std::string svg =
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#ff0000"/></svg>)";
        write_file(share / "icons" / "FixtureTheme" / "scalable" / "kzo-test-icon.svg", svg);
        // The lookup chooses by index and file name without decoding, so any text will do as
        // content for the tests that only ask which file is found.
        write_file(share / "icons" / "FixtureTheme" / "32" / "kzo-test-icon.png", "not a png");
        write_file(share / "icons" / "FixtureTheme" / "16" / "image-x-generic.png", "png16");
        write_file(share / "icons" / "FixtureTheme" / "32" / "image-x-generic.png", "png32");
        data_dirs_.emplace("XDG_DATA_DIRS", share.string());
        data_home_.emplace("XDG_DATA_HOME", (dir_.path() / "nothing").string());
        // Read after the variables are set; taken earlier, the list would name the real desktop's
        // folders.
        dirs_ = platform::xdg_data_dirs();
    }
    kzo::testing::TempDir dir_;
    // The desktop's variables as they were, put back after each test.
    std::optional<kzo::testing::ScopedVariable> data_dirs_;
    std::optional<kzo::testing::ScopedVariable> data_home_;
    std::vector<fs::path> dirs_;
};

// Follows the lookup in its own order: extension to MIME type, type to icon names, names to a
// file. The icon names begin with the type itself, its slash turned into a hyphen, and the generic
// name comes after it.
TEST_F(DesktopIcons, MimeTypesIconNamesAndSizes) {
    EXPECT_EQ(platform::mime_type_of_extension("kzt", dirs_), "application/x-kzo-test");  // the higher weight
    EXPECT_EQ(platform::mime_type_of_extension("KZT", dirs_), "application/x-kzo-test");
    EXPECT_EQ(platform::mime_type_of_extension("kzp", dirs_), "image/x-kzo-pic");
    EXPECT_EQ(platform::mime_type_of_extension("bad", dirs_), std::nullopt);
    EXPECT_EQ(platform::mime_icon_names("image/x-kzo-pic", dirs_),
              (std::vector<std::string>{"image-x-kzo-pic", "image-x-generic"}));
    const auto theme = std::optional<std::string>("FixtureTheme");
    const auto svg = platform::find_desktop_icon({"kzo-test-icon"}, 48, theme, dirs_);
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->svg);  // the scalable folder holds 48
    // The scalable folder starts at 40 and so does not hold 16, and the 16 px folder has no icon
    // of this name. That leaves the 32 px PNG.
    const auto small = platform::find_desktop_icon({"kzo-test-icon"}, 16, theme, dirs_);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size, 32);  // the nearest PNG not smaller
    // For 20 px, the 16 px picture would have to be enlarged, so the 32 px one is taken although
    // 16 is nearer.
    EXPECT_EQ(platform::find_desktop_icon({"image-x-generic"}, 20, theme, dirs_)->size, 32);
    EXPECT_EQ(platform::find_desktop_icon({"image-x-generic"}, 64, theme, dirs_)->size, 32);  // the largest
    EXPECT_FALSE(platform::find_desktop_icon({"nothing-of-that-name"}, 16, theme, dirs_));
}

// A theme that draws its file-type icons as SVGs in folders of one size each (as Breeze does) is followed:
// the picture comes from the nearest such folder, drawn at the size asked; beside a PNG of the same name, the
// PNG.
TEST_F(DesktopIcons, SvgsInFoldersOfOneSizeAreFound) {
    const fs::path theme = dir_.path() / "share" / "icons" / "SvgTheme";
    write_file(theme / "index.theme",
               "[Icon Theme]\nName=Svg\nDirectories=mimetypes/16,mimetypes/32\n\n"
               "[mimetypes/16]\nSize=16\nType=Fixed\n[mimetypes/32]\nSize=32\nType=Fixed\n");
    // Each folder gets its own fill colour, so a drawn pixel tells which file was used.
    const auto square = [](std::string_view fill) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
               "height=\"16\" fill=\"" +
               std::string(fill) + "\"/></svg>";
    };
    write_file(theme / "mimetypes" / "16" / "application-x-kzo-test.svg", square("#00ff00"));
    write_file(theme / "mimetypes" / "32" / "application-x-kzo-test.svg", square("#0000ff"));
    write_file(theme / "mimetypes" / "16" / "image-x-generic.svg", square("#00ff00"));
    write_file(theme / "mimetypes" / "16" / "image-x-generic.png", "png16");
    const std::optional<std::string> name("SvgTheme");
    // At 24 px both folders are 8 px away, and the larger one is taken. In the last case a PNG and
    // an SVG of the same name share a folder, and the PNG wins.
    const struct {
        std::string icon;
        int size;
        fs::path file;
        bool svg;
    } cases[] = {
        {"application-x-kzo-test", 16, theme / "mimetypes" / "16" / "application-x-kzo-test.svg", true},
        {"application-x-kzo-test", 24, theme / "mimetypes" / "32" / "application-x-kzo-test.svg", true},
        {"image-x-generic", 16, theme / "mimetypes" / "16" / "image-x-generic.png", false},
    };
    for (const auto& c : cases) {
        const auto found = platform::find_desktop_icon({c.icon}, c.size, name, dirs_);
        ASSERT_TRUE(found) << c.icon << " " << c.size;
        EXPECT_EQ(found->path, c.file) << c.size;
        EXPECT_EQ(found->svg, c.svg) << c.size;
    }
    // What the list row shows for a file of that type: the theme's green, at 16 pixels.
    const auto image = fetch_system_icon(file_icon_key_of_name("report.kzt"), 16, name);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 16);
    // The centre pixel is green when the 16 px folder's SVG was drawn; blue would mean the 32 px
    // one.
    EXPECT_EQ(image->at(8, 8), (Rgba8{0, 255, 0, 255}));
}

// A theme's index.theme may inherit others: they are searched depth first, each once, before Adwaita and
// hicolor, and a loop of inheritance ends.
TEST_F(DesktopIcons, InheritedThemesAreSearchedDepthFirstBeforeAdwaitaAndHicolor) {
    const fs::path icons = dir_.path() / "share" / "icons";
    // Writes a theme with a single 16 px folder, so the inheritance order alone decides which file
    // is found.
    const auto theme = [&](const std::string& name, const std::string& inherits) {
        write_file(icons / name / "index.theme", "[Icon Theme]\nName=" + name + "\nInherits=" + inherits +
                                                     "\nDirectories=16\n[16]\nSize=16\n");
    };
    theme("Child", "Middle, Other");
    theme("Middle", "Base");
    // The walk goes Child, Middle, Base. Base names Child, which was visited already, and hicolor,
    // which is held back to the end. It then returns to Child's second parent, Other, and closes
    // with Adwaita and hicolor.
    theme("Base", "Child,hicolor");  // back to the start: no second visit
    theme("Other", "");
    theme("hicolor", "");
    // Adwaita is in the chain although the fixture writes no theme of that name: the two closing
    // themes are added in any case.
    EXPECT_EQ(platform::icon_theme_chain(std::string("Child"), dirs_),
              (std::vector<std::string>{"Child", "Middle", "Base", "Other", "Adwaita", "hicolor"}));
    EXPECT_EQ(platform::icon_theme_chain(std::string("../up"), dirs_),
              (std::vector<std::string>{"Adwaita", "hicolor"}));
    const struct {
        std::string icon;
        std::vector<std::string> in;  // the themes holding it
        std::string found_in;
    } cases[] = {
        {"kzo-grand", {"Base"}, "Base"},              // two steps up
        {"kzo-both", {"Base", "Other"}, "Base"},      // depth first
        {"kzo-own", {"Child", "Base"}, "Child"},      // the theme itself first
        {"kzo-last", {"hicolor", "Other"}, "Other"},  // hicolor last
        {"kzo-only-hicolor", {"hicolor"}, "hicolor"},
    };
    for (const auto& c : cases) {
        // The files stay in place from case to case. Each case has an icon name of its own, so
        // earlier files cannot answer for it.
        for (const auto& t : c.in) write_file(icons / t / "16" / (c.icon + ".png"), "png");
        const auto found = platform::find_desktop_icon({c.icon}, 16, std::string("Child"), dirs_);
        ASSERT_TRUE(found) << c.icon;
        EXPECT_EQ(found->path, icons / c.found_in / "16" / (c.icon + ".png")) << c.icon;
    }
}

// The icon theme comes from GTK 3's settings, else from GTK 4's beside them.
TEST_F(DesktopIcons, TheIconThemeIsReadFromGtk3ElseGtk4Settings) {
    const fs::path config = dir_.path() / "config";
    // The folder does not exist yet, so the first question finds no settings at all. The files are
    // then added one by one, and each call has to read them afresh to give the changing answers
    // below.
    kzo::testing::ScopedVariable config_home{"XDG_CONFIG_HOME", config.string()};
    EXPECT_EQ(platform::gtk_icon_theme(), std::nullopt);
    // The spaces around the equals sign are part of the test: the name must come back without
    // them.
    write_file(config / "gtk-4.0" / "settings.ini", "[Settings]\ngtk-icon-theme-name = Papirus\n");
    EXPECT_EQ(platform::gtk_icon_theme(), "Papirus");
    write_file(config / "gtk-3.0" / "settings.ini", "[Settings]\ngtk-theme-name=Adwaita\n");
    EXPECT_EQ(platform::gtk_icon_theme(), "Papirus") << "GTK 3's names no icon theme";
    write_file(config / "gtk-3.0" / "settings.ini", "[Settings]\ngtk-icon-theme-name=Breeze\n");
    EXPECT_EQ(platform::gtk_icon_theme(), "Breeze");
}

TEST_F(DesktopIcons, AFileIconIsPendingThenATexture) {
    // The theme is set for the whole process, not for this harness, so it is cleared again at the
    // end of the test.
    set_system_icon_theme("FixtureTheme");
    testing::Harness h;
    const Rect rect{{10, 10}, {58, 58}};  // 48 px: the fixture's red SVG
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        file_icon(ui, p, {std::string("report.kzt")}, rect);
    };
    h.run(body);
    const FileIconKey key = file_icon_key_of_name("report.kzt");
    // The pass above has asked for this key at 48 px, so an entry exists already, whether or not
    // its picture has arrived.
    const auto first = system_icon_entry(key, 48);
    ASSERT_TRUE(first);
    std::optional<SystemIconEntry> answer;
    // Waits up to two seconds for the entry to leave the pending state. The checks after the loop
    // tell a timeout or a missing icon from a loaded texture.
    for (int i = 0; i < 200 && !(answer && !std::holds_alternative<SystemIconPending>(*answer)); ++i) {
        std::this_thread::sleep_for(10ms);
        answer = system_icon_entry(key, 48);
    }
    ASSERT_TRUE(answer);
    ASSERT_TRUE(std::holds_alternative<TextureId>(*answer));
    EXPECT_GE(h.run_until_idle(body), 1) << "the thread asked for a repaint";
    // Looks for the very texture the entry holds, so a built-in picture painted in its place would
    // not pass.
    const std::string tex = "image texture=" + std::to_string(std::get<TextureId>(*answer).v);
    EXPECT_NE(h.shape_dump().find(tex), std::string::npos) << h.shape_dump();
    // KZO_SYSTEM_ICONS=0: no desktop icon.
    setenv("KZO_SYSTEM_ICONS", "0", 1);
    EXPECT_FALSE(fetch_system_icon(key, 48, std::string("FixtureTheme")));
    // Only the exact text "0" turns desktop icons off; "00" leaves them on.
    setenv("KZO_SYSTEM_ICONS", "00", 1);
    EXPECT_TRUE(fetch_system_icon(key, 48, std::string("FixtureTheme")));
    unsetenv("KZO_SYSTEM_ICONS");
    set_system_icon_theme({});
}

// While a size is pending, the nearest size already loaded stands in.
TEST_F(DesktopIcons, APendingSizeShowsTheNearestLoadedOne) {
    set_system_icon_theme("FixtureTheme");
    testing::Harness h;
    // Captured by reference, so changing it between passes makes the same body ask for another
    // size.
    float side = 48;
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        file_icon(ui, p, {std::string("nearest.kzn")}, {{0, 0}, {side, side}});
    };
    // The extension differs from the one in the test before, which gives a different key. Sizes
    // loaded there cannot stand in here.
    const FileIconKey key = file_icon_key_of_name("nearest.kzn");
    // Polls for up to two seconds and returns the texture, or a zero id when none came, which the
    // callers compare against.
    auto wait_texture = [&](std::uint32_t size) {
        for (int i = 0; i < 200; ++i) {
            if (auto e = system_icon_entry(key, size); e && std::holds_alternative<TextureId>(*e))
                return std::get<TextureId>(*e);
            std::this_thread::sleep_for(10ms);
        }
        return TextureId{};
    };
    h.run(body);
    const TextureId t48 = wait_texture(48);
    side = 64;
    h.run(body);
    ASSERT_NE(wait_texture(64).v, 0u);
    // 50 is 2 away from 48 and 14 away from 64, so the 48 px texture is stretched over the 50 px
    // square until the right size has loaded.
    side = 50;  // nearer 48 than 64
    h.run(body);
    EXPECT_NE(h.shape_dump().find("image texture=" + std::to_string(t48.v) + " px(0,0)-(50,50)"),
              std::string::npos)
        << h.shape_dump();
    EXPECT_NE(wait_texture(50).v, 0u);  // answered before the harness (and its clock) goes
    set_system_icon_theme({});
}

// The installed desktop: a folder icon is found at 32 px.
TEST(DesktopIconsInstalled, AFolderIconIsFound) {
    const auto image = fetch_system_icon(FileIconKey::folder(), 32, std::string("Adwaita"));
    if (!image) KZO_SKIP_MISSING() << "no installed Adwaita or hicolor folder icon";
    // The picture must have the size asked for, whatever size the installed file has.
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(fetch_system_icon(FileIconKey::file("zip"), 16, std::string("Adwaita"))->width, 16);
}

}  // namespace
}  // namespace kzo::ui

namespace kzo::ui {
namespace {

// A themed icon the set lacks paints its Silk stand-by; a set that has it paints the set's picture.
TEST(PaintIcon, ThemedIconsFallBackToSilk) {
    // The two icons have separate rectangles, the second starting at x = 20, so the dump shows by
    // position which of them was painted. The themed one carries two names: the theme's id and the
    // Silk name to use without it.
    testing::Harness h;
    auto body = [](Ui& ui) {
        Painter p = ui.painter();
        paint_icon(ui, p, {IconSpec::Themed{"st-downloading", "arrow_down"}}, {{0, 0}, {16, 16}});
        paint_icon(ui, p, {IconSpec::Silk{"no-such-silk"}}, {{20, 0}, {36, 16}});
    };
    h.run(body);
    // Pictures are decoded in the background. Without this wait the dump could lack the first icon
    // just because it was still loading.
    ASSERT_TRUE(h.ctx().images().wait_idle(10s));
    h.run_until_idle(body);
    const std::string dump = h.shape_dump();
    EXPECT_NE(dump.find("image texture="), std::string::npos) << dump;
    EXPECT_EQ(dump.find("px(20,0)"), std::string::npos) << "an unknown Silk name paints nothing";
}

}  // namespace
}  // namespace kzo::ui

namespace kzo::ui {
namespace {

// The pixel size comes from the snapped width, held to 1 ... 512; without desktop icons every answer is
// Missing and the built-in picture stays.
TEST(FileIconChoice, PixelSizesAreHeldAndMissingStaysBuiltIn) {
    setenv("KZO_SYSTEM_ICONS", "0", 1);
    testing::Harness h;
    auto body = [](Ui& ui) {
        Painter p = ui.painter();
        // A width of 0 is raised to 1 and a width of 2000 is lowered to 512. The heights, 10 and
        // 16, play no part in the size asked for.
        file_icon(ui, p, {std::string("held.kzoheld")}, {{10, 10}, {10, 20}});
        file_icon(ui, p, {std::string("held.kzoheld")}, {{0, 0}, {2000, 16}});
    };
    h.run(body);
    const FileIconKey key = file_icon_key_of_name("held.kzoheld");
    EXPECT_TRUE(system_icon_entry(key, 1));
    EXPECT_TRUE(system_icon_entry(key, 512));
    // Size 0 has no entry, which shows that the empty rectangle was asked for as 1 px and not as
    // 0.
    EXPECT_FALSE(system_icon_entry(key, 0));
    std::optional<SystemIconEntry> answer;
    for (int i = 0; i < 200 && !(answer && std::holds_alternative<SystemIconMissing>(*answer)); ++i) {
        std::this_thread::sleep_for(10ms);
        answer = system_icon_entry(key, 512);
    }
    ASSERT_TRUE(answer);
    EXPECT_TRUE(std::holds_alternative<SystemIconMissing>(*answer));
    // Left set until the answer has come, so the background lookup ran with desktop icons off from
    // start to end.
    unsetenv("KZO_SYSTEM_ICONS");
}

}  // namespace
}  // namespace kzo::ui
