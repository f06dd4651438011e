/*
 * Applies a parsed theme table to a ResolvedTheme that already holds starting values, collecting
 * complaints as notes instead of failing. apply_theme_table drives it: seeds may rebuild whole
 * palettes, contrast then adjusts both variants, and apply_key sends the remaining keys to the
 * colour, size, control and icon readers. Later steps overwrite earlier ones, so this order
 * decides which setting wins. The table readers walk their entries through sorted_members, which
 * makes the outcome and the order of notes independent of how the text was laid out.
 */
#include "ui/theme/theme_reader.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "json/writer.hpp"

namespace kzo::ui::theme {
namespace {

std::string compact(const json::Value& v) {
    return json::to_text(v);
}

// A value that is not a text and a text that does not parse both come back as none, so callers
// handle a single failure case.
std::optional<Colour> colour_of(const json::Value& v) {
    const std::string* text = v.if_string();
    return text ? parse_hex_colour(*text) : std::nullopt;
}

// Shared seed entries are read once for each variant, so without this check one bad entry would be
// reported twice.
void add_once(Notes& notes, std::string note) {
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
}

// One variant's seeds from the shared entries and its own sub-table; true when one was taken.
bool read_seeds(const json::Members& shared, std::string_view variant, Seeds& seeds, Notes& notes) {
    // Stays false when every entry was refused, which tells apply_seeds to leave that variant's
    // palette alone.
    bool taken = false;
    auto take = [&](const json::Member& m) {
        const auto colour = colour_of(m.value);
        if (!colour) {
            add_once(notes, fmt::format("seeds.{}: {} is not a colour", m.key, compact(m.value)));
        } else if (!set_seed(seeds, m.key, *colour)) {
            add_once(notes, fmt::format("seeds.{}: not a seed", m.key));
        } else {
            taken = true;
        }
    };
    // Shared entries go first so the variant's own sub-table can override them: a seed given as
    // "#111111" here and "#222222" under "dark" ends as the former for light and the latter for
    // dark.
    for (const json::Member& m : shared)
        if (m.key != "light" && m.key != "dark") take(m);
    for (const json::Member& m : shared)
        if (m.key == variant && m.value.is_object())
            for (const json::Member& own : sorted_members(m.value)) take(own);
    return taken;
}

bool set_ramp(const json::Value& v, std::array<Colour, kRampLength>& ramp) {
    if (const auto one = colour_of(v)) {
        ramp.fill(*one);
        return true;
    }
    const json::Elements* list = v.if_array();
    if (!list || list->size() != kRampLength) return false;
    // The list is gathered in a local array and copied over only when complete; if the fifth
    // element is bad, the first four have not touched the ramp.
    std::array<Colour, kRampLength> out{};
    for (std::size_t i = 0; i < kRampLength; ++i) {
        const auto c = colour_of((*list)[i]);
        if (!c) return false;
        out[i] = *c;
    }
    ramp = out;
    return true;
}

// The key is tried as a flag, then as a ramp, and only then as a single role, because each kind
// expects a different value. The value is checked before the role name, so an unknown key with a
// bad value is reported as not a colour, and one with a good colour as not a role.
void apply_colour_entry(std::string_view section, const json::Member& m, Palette& p, Notes& notes) {
    if (const auto flag = flag_of_key(m.key)) {
        if (const bool* b = m.value.if_bool())
            p.flag(*flag) = *b;
        else
            notes.push_back(fmt::format("{}.{}: true or false", section, m.key));
        return;
    }
    if (const auto ramp = ramp_of_key(m.key)) {
        if (!set_ramp(m.value, p.ramp(*ramp)))
            notes.push_back(fmt::format("{}.{}: one colour or a list of 13 colours", section, m.key));
        return;
    }
    const auto colour = colour_of(m.value);
    if (!colour) {
        notes.push_back(fmt::format("{}.{}: {} is not a colour (#rrggbb or #rrggbbaa)", section, m.key,
                                    compact(m.value)));
        return;
    }
    const auto role = role_of_key(m.key);
    if (!role) {
        notes.push_back(fmt::format("{}.{}: not a colour role", section, m.key));
        return;
    }
    p[*role] = *colour;
}

// A missing key and "normal" both leave the palettes as they arrive, so "normal" does not undo
// high contrast already present in them.
void apply_contrast(const json::Value* contrast, ResolvedTheme& theme, Notes& notes) {
    if (!contrast) return;
    const std::string* text = contrast->if_string();
    if (text && *text == "high") {
        apply_high_contrast(theme.light);
        apply_high_contrast(theme.dark);
    } else if (!text || *text != "normal") {
        notes.push_back("contrast: \"normal\" or \"high\"");
    }
}

void apply_icons(const json::Value& v, ResolvedTheme& theme, Notes& notes) {
    const std::string* text = v.if_string();
    const auto mode = text ? icon_mode_of(*text) : std::nullopt;
    if (mode)
        theme.icons = *mode;
    else
        notes.push_back(fmt::format("icons: {} is not color, mono or accent", compact(v)));
}

void apply_key(const json::Member& m, ResolvedTheme& theme, Notes& notes) {
    const std::string& k = m.key;
    // Seeds and contrast have already been applied by apply_theme_table; listing them here keeps
    // them from being noted as unknown keys.
    if (k == "name" || k == "inherits" || k == "contrast" || k == "seeds" || k == "icon-mono") return;
    if (k == "light") {
        apply_colour_table(k, m.value, theme.light, notes);
    } else if (k == "dark") {
        apply_colour_table(k, m.value, theme.dark, notes);
    } else if (k == "colors" || k == "colours") {
        apply_colour_table(k, m.value, theme.light, notes);
        apply_colour_table(k, m.value, theme.dark, notes);
    } else if (k == "sizes") {
        apply_sizes(m.value, theme.sizes, notes);
    } else if (k == "controls") {
        apply_controls(m.value, theme.controls, notes);
    } else if (k == "icons") {
        apply_icons(m.value, theme, notes);
    } else if (k == "icon-set") {
        if (const std::string* name = m.value.if_string())
            theme.icon_set = *name;
        else
            notes.push_back("icon-set: a set's name");
    } else {
        notes.push_back(fmt::format("{}: not a theme key", k));
    }
}

}  // namespace

// Sorting happens in place, so it works on a copy and returns the members by value, since that
// copy ends with the call. A value that is not a table gives an empty list.
json::Members sorted_members(const json::Value& table) {
    json::Value copy = table;
    copy.sort_members();
    const json::Members* members = copy.if_object();
    return members ? *members : json::Members{};
}

// The pointer leads into the given list and is valid only while that list lives unchanged, so
// don't pass a temporary and keep the result.
const json::Value* member_value(const json::Members& members, std::string_view key) {
    const auto it =
        std::find_if(members.begin(), members.end(), [&](const json::Member& m) { return m.key == key; });
    return it == members.end() ? nullptr : &it->value;
}

void apply_seeds(const json::Value& value, ResolvedTheme& theme, Notes& notes) {
    if (!value.is_object()) {
        notes.push_back("seeds: not a table");
        return;
    }
    const json::Members shared = sorted_members(value);
    // Both variants report into this list first, which removes repeats between them before
    // anything reaches the caller's notes.
    Notes found;
    for (auto [variant, palette] : {std::pair{"light", &theme.light}, std::pair{"dark", &theme.dark}}) {
        Seeds seeds = seeds_of(*palette);
        // The whole palette is replaced, including colours set one by one before, hence the
        // condition. Seeds the table doesn't mention keep what seeds_of read from the current
        // palette.
        if (read_seeds(shared, variant, seeds, found)) *palette = derive(seeds);
    }
    for (std::string& note : found) add_once(notes, std::move(note));
}

void apply_high_contrast(Palette& p) {
    const Colour text = p[Role::Text];
    const Colour accent = p[Role::Accent];
    const Colour window = p[Role::Window];
    for (Role r :
         {Role::FieldBorder,    Role::FieldBottom,  Role::FieldDisabledBorder, Role::FieldReadonlyBorder,
          Role::ButtonBorder,   Role::ListFrame,    Role::GroupLine,           Role::MenuBorder,
          Role::MenuSep,        Role::CheckBorder,  Role::CheckBorderHot,      Role::CheckBorderPressed,
          Role::HeaderSep,      Role::HeaderLine,   Role::TreeFrame,           Role::MeterEdge,
          Role::SegmentsBorder, Role::ToolbarLine,  Role::MenubarLine,         Role::ToolkitWindowBorder,
          Role::Chevron,        Role::ComboChevron, Role::HeaderSortArrow,     Role::ScrollThumb})
        p[r] = text;
    for (Role r : {Role::Grid, Role::ListGrid, Role::TableLine, Role::TreeLines})
        p[r] = mix_colours(window, text, 0.45f);
    for (Role r : {Role::FocusRing, Role::ButtonBottom, Role::ButtonDefaultBorder, Role::ScrollThumbHot,
                   Role::ScrollThumbPressed})
        p[r] = accent;
    // Muted text is held to a stricter target (7) than disabled text (4.5). Menu text is measured
    // against the menu's fill instead of the window's.
    p[Role::TextMuted] = ensure_contrast(p[Role::TextMuted], window, 7);
    p[Role::TextDisabled] = ensure_contrast(p[Role::TextDisabled], window, 4.5f);
    p[Role::MenuTextDisabled] = ensure_contrast(p[Role::MenuTextDisabled], p[Role::Menu], 4.5f);
    // Must follow the raising of TextDisabled above, or these roles would copy the colour from
    // before it.
    for (Role r : {Role::ToolbarTextDisabled, Role::CheckBorderDisabled, Role::ChevronDisabled,
                   Role::IconDisabled, Role::IconDisabledEnd})
        p[r] = p[Role::TextDisabled];
    // Each tint is mixed from a resting colour this function never writes, not from its own
    // earlier value, so a second run does not deepen it. Pressed or open states take a larger
    // accent weight than hot ones, such as 0.35 against 0.2 for buttons.
    p[Role::SubtleHot] = mix_colours(window, accent, 0.25f);
    p[Role::SubtlePressed] = mix_colours(window, accent, 0.4f);
    p[Role::MenuHot] = mix_colours(p[Role::Menu], accent, 0.3f);
    p[Role::MenubarHot] = mix_colours(p[Role::Menubar], accent, 0.3f);
    p[Role::MenubarOpen] = mix_colours(p[Role::Menubar], accent, 0.4f);
    p[Role::ButtonHot] = mix_colours(p[Role::Button], accent, 0.2f);
    p[Role::ButtonPressed] = mix_colours(p[Role::Button], accent, 0.35f);
}

void apply_colour_table(std::string_view section, const json::Value& table, Palette& p, Notes& notes) {
    if (!table.is_object()) {
        notes.push_back(fmt::format("{}: not a table", section));
        return;
    }
    for (const json::Member& m : sorted_members(table)) apply_colour_entry(section, m, p, notes);
}

void apply_sizes(const json::Value& sizes, ThemeSizes& out, Notes& notes) {
    if (!sizes.is_object()) {
        notes.push_back("sizes: not a table");
        return;
    }
    for (const json::Member& m : sorted_members(sizes)) {
        const auto n = m.value.as_f64();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too; 0 and kMaxSize themselves pass. This runs before the key lookup, so an unknown key
        // with a bad number gets this note.
        if (!n || !(*n >= 0 && *n <= kMaxSize)) {
            notes.push_back(fmt::format("sizes.{}: {} is not a size", m.key, compact(m.value)));
        } else if (const auto size = size_of_key(m.key)) {
            out[*size] = static_cast<float>(*n);
        } else {
            notes.push_back(fmt::format("sizes.{}: not a size", m.key));
        }
    }
}

void apply_controls(const json::Value& controls, ControlStyles& out, Notes& notes) {
    if (!controls.is_object()) {
        notes.push_back("controls: not a table");
        return;
    }
    for (const json::Member& m : sorted_members(controls)) {
        const std::string* text = m.value.if_string();
        const auto control = control_of_key(m.key);
        // A style exists only if the value is a text and the control is known, which is what makes
        // reading *control below valid. An unknown control, a wrong type and an unknown style
        // share one note.
        const auto style = text && control ? control_style_of(*control, *text) : std::nullopt;
        if (style)
            out[*control] = *style;
        else
            notes.push_back(fmt::format("controls.{}: {} is not a style of it", m.key, compact(m.value)));
    }
}

void apply_theme_table(const json::Value& table, ResolvedTheme& theme, Notes& notes) {
    const json::Members members = sorted_members(table);
    auto find = [&](std::string_view key) -> const json::Value* {
        const auto it =
            std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.key == key; });
        return it == members.end() ? nullptr : &it->value;
    };
    // These two are looked up by name because plain byte order would run "colors" before both, and
    // "seeds" would then discard those colours by deriving the palette anew.
    if (const json::Value* seeds = find("seeds")) apply_seeds(*seeds, theme, notes);
    apply_contrast(find("contrast"), theme, notes);
    // Explicit entries come last and so beat high contrast. Byte order also puts "colors" and
    // "colours" before "dark" and "light", so a role set in both a shared and a variant table
    // keeps the variant's colour.
    for (const json::Member& m : members) apply_key(m, theme, notes);
}

}  // namespace kzo::ui::theme
