#pragma once
// The actions of the menus, toolbar, row menu, shortcuts and tray, and the follow-ups other windows and the
// automation interface ask for, as one value handed to the dispatcher; with the rules the menus share with
// it: which downloads a command acts on and which commands the core carries out or a window serves; and an
// open progress window's record with the requests it leaves for the core.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/ports/window_request.hpp"
#include "app/core/view/commands/command_state.hpp"
#include "app/core/view/commands/connection_fields.hpp"
#include "app/core/view/commands/progress_window.hpp"
#include "app/core/view/commands/start_helpers.hpp"
#include "app/core/view/commands/window_records.hpp"
#include "app/core/view/list/selection.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The order is the discriminant: the dispatcher switches on it and the log names it.
// clang-format off
#define KZO_COMMAND_KINDS(X)                                                                                   \
    X(AddUrl) X(HelpPage) X(Shortcuts) X(ReportProblem) X(CheckUpdates) X(About) X(TellFriend) X(Support)      \
    X(Exit) X(Stop) X(Remove) X(RemoveWithFiles) X(Resume) X(StopAll) X(DeleteCompleted) X(StartQueue)         \
    X(StopQueue) X(ToggleDropTarget) X(ShowMain) X(Export) X(Import) X(Redownload) X(MoveRename)               \
    X(AddCategory) X(CategoryProps) X(DeleteCategory) X(EditQueue) X(ScheduleQueue) X(DeleteQueue) X(NewQueue) \
    X(Browse) X(DoubleClickOpen) X(AddToQueue) X(RemoveFromQueue) X(ToggleCategories) X(TogglePreview)         \
    X(ToggleDarkMode) X(ToggleAlwaysDark) X(Theme) X(OpenThemesFolder) X(AddThemeFile) X(DrawWith)             \
    X(SoftwareRenderer) X(InterfaceSize) X(InterfaceFont) X(InterfaceFontSystem) X(InterfaceFontFile)          \
    X(InterfaceTextSize) X(SmoothText) X(Language) X(ChooseLanguage) X(Open) X(OpenWith) X(OpenFolder)         \
    X(Properties) X(ToggleColumn) X(ColumnsDialog) X(LimiterOn) X(LimiterOff) X(LimiterSettings) X(Scheduler)  \
    X(Options) X(Batch) X(BatchClipboard) X(VideoPage) X(AddMagnet) X(OpenTorrentFile) X(TorrentSettings)      \
    X(TorrentRecheck) X(TorrentReannounce) X(TorrentInOrder) X(TorrentEndsFirst) X(TorrentAddTrackers)         \
    X(TorrentFiles) X(TorrentCopyMagnet) X(RssFeeds) X(RefreshAddress) X(VerifyChecksum) X(Extract)            \
    X(TestArchive) X(LinkGrabber) X(Find) X(FindNext) X(Arrange) X(ClearFilters) X(SelectAll) X(ShowAll)       \
    X(ResetColumns) X(None)
// clang-format on

enum class CommandKind : std::uint8_t {
#define KZO_COMMAND_ENUM(name) name,
    KZO_COMMAND_KINDS(KZO_COMMAND_ENUM)
#undef KZO_COMMAND_ENUM
};

inline constexpr std::size_t kCommandKinds = static_cast<std::size_t>(CommandKind::None) + 1;

// The list's export and import formats: the .ef2 file or a plain list of addresses.
struct ListFormat {
    bool ef2 = false;
    bool operator==(const ListFormat&) const = default;
};

// What a command carries besides its kind; which alternative belongs to which kind is fixed (see `make`).
using CommandPayload = std::variant<std::monostate,
                                    std::string,  // HelpPage: page name; Theme: theme name
                                    std::size_t,  // queue index (0 = main queue) or column index
                                    std::optional<std::size_t>,  // Arrange: column, none = order of addition
                                    model::CategoryKind,         // CategoryProps, DeleteCategory, Browse
                                    ListFormat,                  // Export, Import
                                    bool,                        // DoubleClickOpen, SmoothText, RssFeeds
                                    model::RendererKind,         // DrawWith
                                    std::uint16_t,               // InterfaceSize, InterfaceTextSize (percent)
                                    std::optional<std::string>>;  // Language: code, none = the system's

struct Command {
    CommandKind kind = CommandKind::None;
    CommandPayload payload;

    bool operator==(const Command&) const = default;

    // Kinds without a payload.
    static Command plain(CommandKind kind) { return {kind, std::monostate{}}; }
    static Command help_page(std::string page) { return {CommandKind::HelpPage, std::move(page)}; }
    static Command theme(std::string name) { return {CommandKind::Theme, std::move(name)}; }
    // StartQueue, StopQueue, EditQueue, ScheduleQueue, DeleteQueue, AddToQueue.
    static Command queue(CommandKind kind, std::size_t index) { return {kind, index}; }
    static Command toggle_column(std::size_t column) { return {CommandKind::ToggleColumn, column}; }
    static Command arrange(std::optional<std::size_t> column) { return {CommandKind::Arrange, column}; }
    // CategoryProps, DeleteCategory, Browse.
    static Command category(CommandKind kind, model::CategoryKind which) { return {kind, which}; }
    // Export, Import.
    static Command list_file(CommandKind kind, bool ef2) { return {kind, ListFormat{ef2}}; }
    // DoubleClickOpen, SmoothText, RssFeeds.
    static Command flag(CommandKind kind, bool on) { return {kind, on}; }
    static Command draw_with(model::RendererKind renderer) { return {CommandKind::DrawWith, renderer}; }
    // InterfaceSize, InterfaceTextSize.
    static Command size(CommandKind kind, std::uint16_t percent) { return {kind, percent}; }
    static Command language(std::optional<std::string> code) {
        return {CommandKind::Language, std::move(code)};
    }
};

std::string_view command_name(CommandKind kind);
// The renderer's name as logs and the command's form show it: OpenGl, Direct3D, Vulkan, Metal.
std::string_view renderer_text(model::RendererKind r);

// The form the dispatcher's log line shows: Stop, StartQueue(0), DrawWith(Direct3D),
// CategoryProps(Custom(3)), Arrange(None), Arrange(Some(2)), Theme("dark"), Export { ef2: true }.
std::string describe(const Command& command);

// Whether the payload is the one the kind carries (a command built by hand may not be).
bool well_formed(const Command& command);

// The downloads a command acts on: the whole selection when the row menu's download is in it (or there is
// none), else that download alone.
std::vector<std::uint64_t> command_targets(const Selection& selection, std::optional<std::uint64_t> target);

// The one download of a command that needs one: the row menu's, else the only selected one.
std::optional<std::uint64_t> single_target(const Selection& selection, std::optional<std::uint64_t> target);

// The window a command only opens or brings forward (the face serves it), and the window about one
// download a command opens.
std::optional<WindowKind> window_of(CommandKind kind);
std::optional<WindowKind> item_window_of(CommandKind kind);

// Whether run_command carries the kind out itself (the others belong to their windows).
bool handled_here(CommandKind kind);

}  // namespace kzo::app
