/*
 * Turns the video records into text in two styles: lines for the console and debug forms for logs.
 * display_text joins the reason with one choice_line per offered choice or, without choices, one
 * format_line per format. The debug_text overloads share Fields, which gathers the pairs and sets
 * the separators; the overload for NoFormat calls the other two to fill its lists. No state
 * outlives a call.
 */
#include "tools/video/video_info.hpp"

#include <fmt/format.h>

#include <string_view>

#include "platform/text/text.hpp"

namespace kzo::tools {
std::string choice_line(const Choice& choice) {
    std::string line = "  " + choice.label;
    // Without a size there is nothing to mark as approximate, so `approx` counts only in here. The
    // unit is 1048576 bytes: a size of 1572864 prints as "1.50 MB".
    if (choice.size) {
        line += "  ";
        if (choice.approx) line += '~';
        line += fmt::format("{:.2f} MB", static_cast<double>(*choice.size) / 1048576.0);
    }
    line += fmt::format("    -f \"{}\"", choice.selector);
    return line;
}

namespace {

std::string_view kind_text(const Format& format) {
    // The test for both flags has to come first, or a format with picture and sound would be
    // called "picture only".
    if (format.video && format.audio) return "picture and sound";
    if (format.video) return "picture only";
    if (format.audio) return "sound only";
    return "neither";
}

// ID "137", ext "mp4", height 1080 and no sound give "  137 mp4 1080p, picture only"; without a
// height the "1080p" part is left out.
std::string format_line(const Format& format) {
    std::string line = "  " + format.id + " " + format.ext;
    if (format.height) line += fmt::format(" {}p", *format.height);
    line += ", ";
    line += kind_text(format);
    return line;
}

// Writes "name: value" pairs for the debug forms, separated by ", ".
class Fields {
  public:
    explicit Fields(std::string_view record) : text_(std::string(record) + " { ") {}
    void text(std::string_view name, std::string_view value) { add(name, platform::debug_quoted(value)); }
    void flag(std::string_view name, bool value) { add(name, value ? "true" : "false"); }
    template <typename T>
    void maybe(std::string_view name, const std::optional<T>& value) {
        // An empty optional reads None, a filled one Some(...): 1080 gives Some(1080), while a
        // string is quoted inside the brackets.
        if (!value) {
            add(name, "None");
        } else if constexpr (std::is_same_v<T, std::string>) {
            add(name, "Some(" + platform::debug_quoted(*value) + ")");
        } else {
            add(name, fmt::format("Some({})", *value));
        }
    }
    // For values already in debug form, such as a bracketed list; text() would quote the whole
    // list as one string.
    void raw(std::string_view name, std::string_view value) { add(name, value); }
    std::string done() { return text_ + " }"; }

  private:
    void add(std::string_view name, std::string_view value) {
        if (!first_) text_ += ", ";
        first_ = false;
        text_ += fmt::format("{}: {}", name, value);
    }
    std::string text_;
    bool first_ = true;
};

}  // namespace

std::string display_text(const NoFormat& no_format) {
    std::string text = no_format.why;
    // Choices win over formats: the format list appears only when there are no choices. Each line
    // brings its line break in front, so the text ends without one.
    if (!no_format.choices.empty()) {
        text += "\nthe page offers (-f, or --quality with a height or compatible):";
        for (const Choice& choice : no_format.choices) text += "\n" + choice_line(choice);
    } else if (no_format.formats.empty()) {
        text += "\nthe page lists no format";
    } else {
        text += "\nthe page's formats (yt-dlp's IDs, for -f):";
        for (const Format& format : no_format.formats) text += "\n" + format_line(format);
    }
    return text;
}

// A field added to the struct shows up here only once it gets its own line, at its place in the
// struct's order.
std::string debug_text(const Format& format) {
    Fields f("Format");
    f.text("id", format.id);
    f.text("ext", format.ext);
    f.maybe("height", format.height);
    f.maybe("fps", format.fps);
    f.flag("video", format.video);
    f.flag("audio", format.audio);
    f.maybe("size", format.size);
    f.flag("approx", format.approx);
    f.maybe("tbr", format.tbr);
    f.flag("hls", format.hls);
    f.maybe("vcodec", format.vcodec);
    f.maybe("acodec", format.acodec);
    f.maybe("range", format.range);
    f.maybe("language_preference", format.language_preference);
    f.maybe("quality", format.quality);
    f.maybe("channels", format.channels);
    f.maybe("preference", format.preference);
    f.maybe("language", format.language);
    return f.done();
}

std::string debug_text(const Choice& choice) {
    Fields f("Choice");
    f.text("label", choice.label);
    f.text("selector", choice.selector);
    f.text("ext", choice.ext);
    f.maybe("size", choice.size);
    f.flag("approx", choice.approx);
    f.maybe("height", choice.height);
    f.maybe("fps", choice.fps);
    f.maybe("codec", choice.codec);
    f.maybe("range", choice.range);
    f.maybe("kbps", choice.kbps);
    f.maybe("language", choice.language);
    return f.done();
}

std::string debug_text(const NoFormat& no_format) {
    // The text starts as "[" alone, so a length above 1 means an entry is already in it and the
    // next one needs a comma.
    std::string choices = "[";
    for (const Choice& choice : no_format.choices)
        choices += (choices.size() > 1 ? ", " : "") + debug_text(choice);
    std::string formats = "[";
    for (const Format& format : no_format.formats)
        formats += (formats.size() > 1 ? ", " : "") + debug_text(format);
    Fields f("NoFormat");
    f.text("why", no_format.why);
    f.raw("choices", choices + "]");
    f.raw("formats", formats + "]");
    return f.done();
}

}  // namespace kzo::tools
