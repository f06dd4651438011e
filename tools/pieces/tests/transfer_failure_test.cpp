// The words of every kind of failure of a download in pieces and of the streams' fetch: the texts the log
// and the video's line have always had.

#include "tools/pieces/transfer_failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "i18n/active_language.hpp"
#include "tools/pieces/stream_fetch.hpp"

namespace kzo::tools {
namespace {

using namespace transfer_failure;

TransferFailure of(TransferCause cause, std::optional<Fetched> about = std::nullopt,
                   std::optional<std::uint64_t> piece = std::nullopt) {
    return TransferFailure{std::move(cause), about, piece};
}

TEST(TransferFailures, EachKindKeepsItsWords) {
    const struct {
        TransferFailure failure;
        std::string text;
    } cases[] = {
        {of(Engine{engine::fail::FileChanged{}}), "the file changed on the server"},
        {of(Engine{engine::fail::FileChanged{}}, Fetched::Key), "the key: the file changed on the server"},
        {of(NotWebAddress{}, Fetched::Piece), "the piece: not a web address"},
        {of(RedirectNowhere{}, Fetched::File), "the file: a redirect that leads nowhere"},
        {of(TooManyRedirects{}, Fetched::Key), "the key: too many redirects"},
        {of(Answered{404}, Fetched::Piece), "the piece: the server answered 404"},
        {of(Answered{503}, Fetched::Piece, 7), "piece 7: the piece: the server answered 503"},
        {of(BotCheck{403}, Fetched::Piece, 1),
         "piece 1: the piece: the site's bot check refused it (403), the way a browser connects too"},
        {of(CameShort{Fetched::Piece, std::nullopt}), "the piece came short"},
        {of(CameShort{Fetched::File, std::nullopt}, std::nullopt, 2), "piece 2: the file came short"},
        {of(CameShort{Fetched::Piece, 1000}), "the piece came short (1000 bytes, no length said)"},
        {of(KeySize{32, false}), "the key is 32 bytes, not 16"},
        {of(KeySize{65536, true}), "the key is over 65536 bytes, not 16"},
        {of(Undecryptable{}), "the piece can't be decrypted"},
        {of(NotSaved{Fetched::File, system_failure(ENOSPC)}),
         "the file can't be saved: No space left on device"},
        {of(NotSaved{Fetched::Piece, platform::IoError::make(platform::IoErrorKind::Other, "bad_alloc")}),
         "the piece can't be saved: bad_alloc"},
        {of(WorkerLost{}), "a connection stopped"},
        {of(NoFolder{system_failure(ENOTDIR)}), "Cannot make the pieces' folder: Not a directory"},
        {of(NotJoined{JoinFailure{"000001", system_failure(ENOENT)}}),
         "Cannot join the pieces: 000001: No such file or directory"},
        {of(NotJoined{JoinFailure{{}, system_failure(EIO)}}), "Cannot join the pieces: Input/output error"},
        {of(NotJoined{
             JoinFailure{"000002", platform::IoError::because(platform::IoErrorKind::WouldBlock,
                                                              "the file is locked by another process")}}),
         "Cannot join the pieces: 000002: the file is locked by another process"},
        {of(NotJoined{std::nullopt}), "Cannot join the pieces"},
        {of(NoFileEach{}), "a file for each piece"},
        {of(NoPieces{}), "no pieces"},
    };
    for (const auto& c : cases) EXPECT_EQ(transfer_failure_text(c.failure), c.text);
}

TEST(TransferFailures, TheSystemsFailureKeepsItsKindAndCode) {
    const platform::IoError full = system_failure(ENOSPC);
    EXPECT_EQ(full.kind, platform::IoErrorKind::StorageFull);
    EXPECT_EQ(full.os_code, ENOSPC);
    const platform::IoError missing =
        system_failure(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(missing.kind, platform::IoErrorKind::NotFound);
    EXPECT_EQ(missing.text, "No such file or directory");
}

// Kept as a run's failure, each is worded in the language active as it is shown, nested causes and the
// program's own file error sentences too, the system's words as they came; the log keeps the English.
TEST(TransferFailures, EachKindIsShownInTheLanguageActiveThenAndLoggedInEnglish) {
    const platform::IoError locked = platform::IoError::because(platform::IoErrorKind::WouldBlock,
                                                                "the file is locked by another process");
    const struct {
        StreamFailure failure;
        std::string german;
    } cases[] = {
        {of(Engine{engine::fail::FileChanged{}}, Fetched::Key),
         "der Schlüssel: die Datei hat sich auf dem Server geändert"},
        {of(Answered{503}, Fetched::Piece, 7), "Stück 7: das Stück: der Server hat mit 503 geantwortet"},
        {of(CameShort{Fetched::File, 1000}, std::nullopt, 2),
         "Stück 2: die Datei kam unvollständig an (1000 Bytes, ohne angegebene Länge)"},
        {of(KeySize{65536, true}), "der Schlüssel hat mehr als 65536 Bytes statt 16"},
        {of(NotSaved{Fetched::Piece, locked}),
         "das Stück kann nicht gespeichert werden: die Datei ist von einem anderen Prozess gesperrt"},
        {of(NotSaved{Fetched::File, system_failure(ENOSPC)}),
         "die Datei kann nicht gespeichert werden: No space left on device"},
        {of(NoFolder{locked}),
         "Der Ordner für die Stücke kann nicht erstellt werden: die Datei ist von einem anderen Prozess "
         "gesperrt"},
        {of(NotJoined{JoinFailure{"000001", locked}}),
         "Die Stücke können nicht zusammengefügt werden: 000001: die Datei ist von einem anderen Prozess "
         "gesperrt"},
        {of(NotJoined{JoinFailure{{}, system_failure(EIO)}}),
         "Die Stücke können nicht zusammengefügt werden: Input/output error"},
        {of(NoPieces{}), "keine Stücke"},
        {MediaPlaylistFailure{playlist_failure::Answered{404}},
         "die Playlist: der Server hat mit 404 Not Found geantwortet"},
        {MediaPlaylistFailure{playlist_failure::Fetch{engine::fail::FileChanged{}}},
         "die Playlist: die Datei hat sich auf dem Server geändert"},
        {MediaPlaylistFailure{playlist_failure::Refused{FetchRefusal{FetchRefusal::Kind::InPieces, "dash"}}},
         "ein Stream in Stücken (dash)"},
        {stream_failure::SavedElsewhere{"/d/v (1).mp4", "/d/v.mp4"},
         "der Stream wurde als /d/v (1).mp4 statt als /d/v.mp4 gespeichert"},
    };
    for (const auto& c : cases) {
        const engine::RunError error = stream_failure_error(c.failure);
        const std::string english = engine::run_error_text(error);
        EXPECT_EQ(english, stream_failure_text(c.failure));
        i18n::apply_language_choice("de");
        const std::string german = engine::run_error_text(error);
        const std::string logged = engine::run_error_log_text(error);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(german, c.german) << english;
        EXPECT_EQ(logged, english);
    }
}

TEST(StreamFailures, EachKindKeepsItsWords) {
    using namespace stream_failure;
    const struct {
        StreamFailure failure;
        std::string text;
    } cases[] = {
        {of(Answered{404}, Fetched::Piece), "the piece: the server answered 404"},
        {MediaPlaylistFailure{playlist_failure::TooManyRedirects{}}, "the playlist: too many redirects"},
        {SavedElsewhere{"/d/v (1).mp4", "/d/v.mp4"},
         "the stream was saved as /d/v (1).mp4 instead of /d/v.mp4"},
        {EngineLost{}, "the engine stopped"},
        {stream_failure::NotWebAddress{}, "the stream's address is not a web address"},
        {TransferLost{}, "the pieces stopped on an internal error"},
    };
    for (const auto& c : cases) EXPECT_EQ(stream_failure_text(c.failure), c.text);
    EXPECT_EQ(fetch_failure_text(FetchOutcome{FetchOutcome::Kind::Stopped, std::nullopt, std::nullopt}), "");
}

// The status a server answered is read off the failure itself, wherever in the fetch it came; a bot check's
// or a failure that is no answer gives none.
TEST(StreamFailures, TheStatusAServerAnsweredIsKeptWithTheFailure) {
    const struct {
        StreamFailure failure;
        std::optional<std::uint16_t> status;
    } cases[] = {
        {of(Answered{403}, Fetched::Piece, 3), 403},
        {of(Engine{net::fail::Status{403}}), 403},
        {MediaPlaylistFailure{playlist_failure::Answered{410}}, 410},
        {MediaPlaylistFailure{playlist_failure::Fetch{net::fail::Status{403}}}, 403},
        {of(BotCheck{403}, Fetched::Piece), std::nullopt},
        {of(Engine{engine::fail::FileChanged{}}), std::nullopt},
        {MediaPlaylistFailure{playlist_failure::TooLong{}}, std::nullopt},
        {stream_failure::EngineLost{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answered_status(c.failure), c.status) << stream_failure_text(c.failure);
}

}  // namespace
}  // namespace kzo::tools
