/*
 * Answers questions about commands: their name as text, whether their payload fits their kind,
 * which window they open, which downloads they act on and whether they are handled here. Almost
 * everything is a switch over the kind, so a new kind falls into the default branches until it is
 * added: no payload group, no window, not handled. The functions only read their arguments and
 * keep no state.
 */
#include "app/core/view/commands.hpp"

#include <array>

#include "model/settings.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

std::string_view renderer_text(model::RendererKind r) {
    switch (r) {
        case model::RendererKind::OpenGl:
            return "OpenGl";
        case model::RendererKind::Direct3d:
            return "Direct3D";
        case model::RendererKind::Vulkan:
            return "Vulkan";
        case model::RendererKind::Metal:
            return "Metal";
    }
    // Reached only by a value outside the enum; the switch has no default.
    return "OpenGl";
}

namespace {

// command_name indexes this table with the enum's value, so the list behind the macro has to keep
// the order of CommandKind.
constexpr std::array<std::string_view, kCommandKinds> kNames = {
#define KZO_COMMAND_NAME(name) #name,
    KZO_COMMAND_KINDS(KZO_COMMAND_NAME)
#undef KZO_COMMAND_NAME
};

// User categories are written with their id, as in "Custom(7)", because only the id is at hand
// here, not the settings with the name.
std::string category_text(const model::CategoryKind& c) {
    if (c.kind == model::Category::Custom) return "Custom(" + std::to_string(c.id) + ")";
    return std::string(model::builtin_category_name(c.kind));
}

// The payload alternative each kind carries.
std::size_t payload_index(CommandKind kind) {
    using K = CommandKind;
    // The numbers are positions in the variant Command::payload. Reordering its alternatives, or
    // inserting one before the end, means changing them here. A new kind that carries a payload
    // needs a case too, or well_formed turns it down for not holding alternative 0.
    switch (kind) {
        case K::HelpPage:
        case K::Theme:
            return 1;
        case K::StartQueue:
        case K::StopQueue:
        case K::EditQueue:
        case K::ScheduleQueue:
        case K::DeleteQueue:
        case K::AddToQueue:
        case K::ToggleColumn:
            return 2;
        case K::Arrange:
            return 3;
        case K::CategoryProps:
        case K::DeleteCategory:
        case K::Browse:
            return 4;
        case K::Export:
        case K::Import:
            return 5;
        case K::DoubleClickOpen:
        case K::SmoothText:
        case K::RssFeeds:
            return 6;
        case K::DrawWith:
            return 7;
        case K::InterfaceSize:
        case K::InterfaceTextSize:
            return 8;
        case K::Language:
            return 9;
        default:
            return 0;
    }
}

// std::visit needs an overload for every alternative of the payload, so a new one must be added
// here before the code compiles. An optional shows whether it holds a value: "(Some(3))" or
// "(None)".
struct PayloadText {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& s) const { return "(" + platform::debug_quoted(s) + ")"; }
    std::string operator()(std::size_t n) const { return "(" + std::to_string(n) + ")"; }
    std::string operator()(const std::optional<std::size_t>& n) const {
        return n ? "(Some(" + std::to_string(*n) + "))" : "(None)";
    }
    std::string operator()(const model::CategoryKind& c) const { return "(" + category_text(c) + ")"; }
    std::string operator()(const ListFormat& f) const { return f.ef2 ? " { ef2: true }" : " { ef2: false }"; }
    std::string operator()(bool b) const { return b ? "(true)" : "(false)"; }
    std::string operator()(model::RendererKind r) const { return "(" + std::string(renderer_text(r)) + ")"; }
    std::string operator()(std::uint16_t n) const { return "(" + std::to_string(n) + ")"; }
    std::string operator()(const std::optional<std::string>& s) const {
        return s ? "(Some(" + platform::debug_quoted(*s) + "))" : "(None)";
    }
};

}  // namespace

std::string_view command_name(CommandKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    // A value past the end of the table reads as "None" instead of indexing outside it.
    return i < kNames.size() ? kNames[i] : std::string_view("None");
}

// The name followed by the payload: DeleteCategory holding user category 7 gives
// "DeleteCategory(Custom(7))", and an empty payload adds nothing.
std::string describe(const Command& command) {
    return std::string(command_name(command.kind)) + std::visit(PayloadText{}, command.payload);
}

// Compares only which alternative is held, not its value: an index or id that no longer exists
// still passes.
bool well_formed(const Command& command) {
    return command.payload.index() == payload_index(command.kind);
}

namespace {
using K = CommandKind;
}

// Several kinds may share a window: the four scheduler and queue kinds all lead to Scheduler.
// Kinds without a window of this sort give none.
std::optional<WindowKind> window_of(CommandKind kind) {
    switch (kind) {
        case K::ShowMain:
            return WindowKind::Main;
        case K::AddUrl:
            return WindowKind::AddUrl;
        case K::Shortcuts:
            return WindowKind::Shortcuts;
        case K::About:
            return WindowKind::About;
        case K::Scheduler:
        case K::EditQueue:
        case K::ScheduleQueue:
        case K::NewQueue:
            return WindowKind::Scheduler;
        case K::Options:
            return WindowKind::Options;
        case K::LinkGrabber:
            return WindowKind::Grabber;
        case K::Find:
            return WindowKind::Find;
        case K::ColumnsDialog:
            return WindowKind::Columns;
        case K::LimiterSettings:
            return WindowKind::LimiterSettings;
        case K::Batch:
        case K::BatchClipboard:
            return WindowKind::Batch;
        case K::VideoPage:
            return WindowKind::VideoPage;
        case K::RssFeeds:
            return WindowKind::Rss;
        case K::TorrentSettings:
            return WindowKind::TorrentSettings;
        case K::ChooseLanguage:
            return WindowKind::Language;
        case K::TellFriend:
            return WindowKind::TellFriend;
        default:
            return std::nullopt;
    }
}

// Its kinds are separate from those in window_of, so a caller that wants to know about any window
// has to ask both, as handled_here does.
std::optional<WindowKind> item_window_of(CommandKind kind) {
    switch (kind) {
        case K::Open:
            return WindowKind::OpenFile;
        case K::Properties:
            return WindowKind::Properties;
        case K::VerifyChecksum:
            return WindowKind::Checksum;
        case K::TorrentFiles:
            return WindowKind::TorrentFiles;
        case K::TorrentAddTrackers:
            return WindowKind::AddTrackers;
        default:
            return std::nullopt;
    }
}

std::vector<std::uint64_t> command_targets(const Selection& selection, std::optional<std::uint64_t> target) {
    // A target outside the selection stands alone, while one inside it brings the whole selection.
    // With 1, 2 and 3 selected, target 9 gives only 9 and target 2 gives all three. Without a
    // target the selection is returned, which may be empty.
    if (target && !selection.is_selected(*target)) return {*target};
    return selection.selected;
}

std::optional<std::uint64_t> single_target(const Selection& selection, std::optional<std::uint64_t> target) {
    // Unlike in command_targets, an explicit target wins even inside a larger selection: with 1, 2
    // and 3 selected, target 2 gives 2. Without a target, exactly one item must be selected.
    if (target) return target;
    if (selection.selected.size() == 1) return selection.selected.front();
    return std::nullopt;
}

bool handled_here(CommandKind kind) {
    switch (kind) {
        case K::Stop:
        case K::Resume:
        case K::StopAll:
        case K::StartQueue:
        case K::StopQueue:
        case K::Remove:
        case K::RemoveWithFiles:
        case K::DeleteCompleted:
        case K::Redownload:
        case K::DeleteQueue:
        case K::DeleteCategory:
        case K::AddCategory:
        case K::CategoryProps:
        case K::AddToQueue:
        case K::RemoveFromQueue:
        case K::ToggleDropTarget:
        case K::DoubleClickOpen:
        case K::TogglePreview:
        case K::ToggleDarkMode:
        case K::ToggleAlwaysDark:
        case K::LimiterOn:
        case K::LimiterOff:
        case K::SelectAll:
        case K::MoveRename:
        case K::TorrentRecheck:
        case K::TorrentReannounce:
        case K::TorrentInOrder:
        case K::TorrentEndsFirst:
        case K::Extract:
        case K::TestArchive:
        case K::Exit:
        case K::AddUrl:
        case K::CheckUpdates:
        case K::ReportProblem:
        case K::None:
            return true;
        default:
            // Kinds that open a window count as handled without being listed above, so giving a
            // kind a window in either function is enough.
            return window_of(kind).has_value() || item_window_of(kind).has_value();
    }
}

}  // namespace kzo::app
