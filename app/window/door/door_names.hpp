#pragma once
// The records the window's doors pass, only named: every door header includes this one.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ipc/request.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"

// The records the door passes are only named here: nearly every window file includes this header, and the
// core's headers that define them bring the engine, asio and the jobs. A window file includes the header of
// each record it reads; the door's implementations include them all. An alias repeated here is checked
// against its home's wherever both are seen.
namespace kzo::app {
template <class K, class A>
struct Question;
class ChecksumCheck;
class ConnectionTestSlot;
class DnsTestSlot;
template <class T>
class ResultSlot;
enum class CertAnswer : std::uint8_t;
enum class CnlAnswer : std::uint8_t;
enum class FileAction : std::uint8_t;
enum class DialogInstall : std::uint8_t;
enum class GrabberAnswer : std::uint8_t;
enum class InstallKind : std::uint8_t;
enum class SignInStore : std::uint8_t;
enum class StartMode : std::uint8_t;
class NoticeText;
struct AccountSignInRequest;
struct AddRefusal;
struct AddTorrentResult;
struct ArchivePasswordAnswer;
struct BrowserTestRequest;
struct CategoryEditorState;
struct CertAllowance;
struct CertQuestion;
struct CheckFailed;
struct ChecksumAnswer;
struct CnlSitePrompt;
struct Command;
struct ColumnsAnswer;
struct CompleteSnooze;
struct CompleteSummaryState;
struct CompleteWindowState;
struct ConsentQuestion;
struct DamagedRequest;
struct DeleteCategoryConfirmation;
struct DeleteConfirmation;
struct DeleteQueueConfirmation;
struct DuplicatePrompt;
struct EnteredLogin;
struct ExtensionPageState;
struct FileInfoDecision;
struct FileProbeSlot;
struct FirstStart;
struct FolderNotMade;
struct FoundLink;
struct GalleryCheckSlot;
struct GalleryDecision;
struct GrabberLink;
struct GrabberState;
struct HelperFailure;
struct HelperPresence;
struct HelpersJob;
struct HelpersWindowState;
struct HelpersView;
struct InstallFailure;
struct JobFailure;
struct LimitNotice;
struct ListState;
struct ListView;
struct ListingSlot;
struct Login;
struct LookupStart;
struct MesaNotOffered;
struct MesaOffered;
struct Notice;
struct OptionsOpening;
struct OptionsTexts;
struct PairingCodeJob;
struct PairingWindowView;
struct PasswordWait;
struct PeerProgress;
struct PendingQueuePick;
struct ProgramRelease;
struct ProgressAction;
struct ProgressFacts;
struct ProgressWindowState;
struct PropertiesChange;
struct QueueChoice;
struct RedownloadConfirmation;
struct RemoteView;
struct RssEdit;
struct RssEditAnswer;
struct RunFacts;
struct SchedulerRequest;
struct SchedulerState;
struct Selection;
struct SevenZipCheck;
struct SpeedSettings;
struct ToolSurvey;
struct TorrentFileChoice;
struct TorrentSettingsEdit;
struct TorrentSettingsState;
struct TorrentTabData;
struct TurnOffCountdown;
struct UpToDate;
struct UpdateJob;
struct VideoHandoff;
struct VideoHelpers;
struct VideoPage;
struct WaitingLink;
struct WindowRequest;
struct ZipListingSlot;
struct ZipLookSlot;
struct ZipReadAsk;
}  // namespace kzo::app

namespace kzo::engine {
struct PathTables;
}  // namespace kzo::engine

namespace kzo::geo {
class GeoLoader;
}  // namespace kzo::geo

namespace kzo::model {
struct Hash;
struct Item;
struct RssStore;
}  // namespace kzo::model

namespace kzo::net {
struct Adapter;
struct DnsChoice;
}  // namespace kzo::net

namespace kzo::platform {
class OwnedThreads;
struct WakeRefusal;
}  // namespace kzo::platform

namespace kzo::tools {
enum class ToolKind : std::uint8_t;
struct FoundProgram;
struct Installed;
struct RunSettings;
}  // namespace kzo::tools

namespace kzo::app {
using GalleryInstallSlot = ResultSlot<std::expected<tools::Installed, InstallFailure>>;
using Repaint = std::function<void()>;
using InputIdle = std::function<std::optional<std::chrono::milliseconds>()>;
using Handoff = std::variant<ipc::IpcRequest, VideoHandoff>;
using MesaOffer = std::variant<MesaOffered, MesaNotOffered>;
using QueuesBefore = std::optional<std::vector<std::string>>;
using SetupInstallSlot = ResultSlot<std::expected<void, InstallFailure>>;
using SevenZipCheckSlot = ResultSlot<SevenZipCheck>;
using SevenZipLookup = std::optional<std::filesystem::path>;
using UpdateCheckResult = std::variant<UpToDate, ProgramRelease, CheckFailed>;
using VideoInstallSlot = ResultSlot<std::expected<tools::Installed, InstallFailure>>;
}  // namespace kzo::app
