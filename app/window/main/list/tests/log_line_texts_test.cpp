// A download's log lines, stored in the engine's English, read in the window's language.

#include "app/window/main/list/log_line_texts.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/tests/list_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/message_format.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using list_testing::LanguageScope;
using list_testing::ListFixture;

// One line of each kind the engine writes, with values a careless match would break: braces in names and
// paths, counts longer than any int, sizes in the language's units and a size past them as written.
TEST(LogLineTexts, EachKindOfEngineLineReadsInGerman) {
    // The pairs fix how values pass through a translation. A count is grouped, 1234 becoming
    // 1.234, and picks the singular for 1. The 21-digit count is too long for a 64-bit number and
    // keeps its digits as stored, while the 1023 beside it becomes 1.023. Sizes swap the decimal
    // point for a comma, except 2.50 TB, which stays as written. The seconds in "about 3600 s" are
    // not grouped.
    const struct {
        // The line as the log holds it. Names may contain braces or the ending of another kind, as
        // in "a{b}c; retrying.zip", and must come out unchanged.
        const char* stored;
        // The German expected once the isolates are stripped. A reason in brackets is translated
        // where the catalogue words it, while a plain name such as "eth0 (wired)" is kept.
        const char* shown;
    } cases[] = {
        {"Connecting to xn--bcher-kva.example", "Verbindung mit xn--bcher-kva.example wird hergestellt"},
        {"Connection 3: much slower than the other connections; reconnecting",
         "Verbindung 3: viel langsamer als die anderen Verbindungen; neu verbinden"},
        {"Connection 12: the part file is gone; retrying",
         "Verbindung 12: die Teildatei ist nicht mehr da; neuer Versuch"},
        {"host.example allows 1234 connections", "host.example erlaubt 1.234 Verbindungen"},
        {"host.example allows 1 connections", "host.example erlaubt 1 Verbindung"},
        {"Stopped", "Angehalten"},
        {"Stopped by the user: the file keeps the 1.50 MB received",
         "Vom Benutzer angehalten: die Datei behält die empfangenen 1,50 MB"},
        {"Starting over: the server does not accept ranges",
         "Neubeginn: der Server nimmt keine Bereichsanfragen an"},
        {"Starting over: the server does not accept REST", "Neubeginn: der Server nimmt REST nicht an"},
        {"Starting over: the side file is for another address",
         "Neubeginn: die Nebendatei gehört zu einer anderen Adresse"},
        {"Starting over: the part file is gone", "Neubeginn: die Teildatei ist nicht mehr da"},
        {"Continuing the download this name was left by",
         "Der Download, den dieser Name zurückließ, wird fortgesetzt"},
        {"Complete: /tmp/{n}/a{b}c; retrying.zip", "Fertig: /tmp/{n}/a{b}c; retrying.zip"},
        {"The server does not support ranges; starting over",
         "Der Server unterstützt keine Bereichsanfragen; Neubeginn"},
        {"Resuming at 15.3 MB", "Fortsetzen bei 15,3 MB"},
        {"The server sent the whole file; starting over",
         "Der Server hat die ganze Datei gesendet; Neubeginn"},
        {"The server ignores ranges: one connection goes on alone, and the download can't be resumed",
         "Der Server ignoriert Bereichsanfragen: eine Verbindung macht allein weiter, und der Download kann "
         "nicht fortgesetzt werden"},
        {"Writing to the disk is slow (123456789012345678901 ms for 1023 bytes)",
         "Das Schreiben auf die Festplatte ist langsam (123456789012345678901 ms für 1.023 Bytes)"},
        {"Size unknown", "Größe unbekannt"},
        {"Size: 153 GB; the server does not accept ranges",
         "Größe: 153 GB; der Server nimmt keine Bereichsanfragen an"},
        {"Size: 1.00 KB; the server accepts ranges", "Größe: 1,00 KB; der Server nimmt Bereichsanfragen an"},
        {"Resuming at 2.50 TB", "Fortsetzen bei 2.50 TB"},
        {"Saved beside the existing file: a{b}c (1).zip",
         "Neben der vorhandenen Datei gespeichert: a{b}c (1).zip"},
        {"Verifying the SHA-256 checksum", "Die SHA-256-Prüfsumme wird geprüft"},
        {"Downloaded, but the server's MD5 checksum didn't match; the file may still be fine",
         "Heruntergeladen, aber die MD5-Prüfsumme des Servers stimmt nicht; die Datei kann trotzdem in "
         "Ordnung sein"},
        {"FTP through a SOCKS proxy uses passive mode",
         "FTP über einen SOCKS-Proxy nutzt den passiven Modus"},
        {"The server refused the default identity; downloading as Mozilla/5.0 {x}",
         "Der Server hat die Standardkennung abgelehnt; Download als Mozilla/5.0 {x}"},
        {"dual.test refused over IPv6, downloading over IPv4",
         "dual.test über IPv6 abgelehnt, Download über IPv4"},
        {"dual.test refused over IPv6; its IPv4 addresses can't be reached through eth0 (wired)",
         "dual.test über IPv6 abgelehnt; seine IPv4-Adressen sind über eth0 (wired) nicht erreichbar"},
        {"The unlocked address has expired; asking Real-Debrid again",
         "Die freigeschaltete Adresse ist abgelaufen; Real-Debrid wird erneut gefragt"},
        {"The unlocked address stopped working (cannot connect to the server); asking Real-Debrid again",
         "Die freigeschaltete Adresse funktioniert nicht mehr (keine Verbindung zum Server möglich); "
         "Real-Debrid wird erneut gefragt"},
        {"The unlocked address has expired; Real-Debrid was asked again 1 times already",
         "Die freigeschaltete Adresse ist abgelaufen; Real-Debrid wurde schon 1-mal erneut gefragt"},
        {"The unlocked address stopped working (the part file is gone); AllDebrid was asked again 12000 "
         "times already",
         "Die freigeschaltete Adresse funktioniert nicht mehr (die Teildatei ist nicht mehr da); AllDebrid "
         "wurde schon 12.000-mal erneut gefragt"},
        {"Real-Debrid no longer unlocks the link", "Real-Debrid schaltet den Link nicht mehr frei"},
        {"AllDebrid is preparing the link (about 3600 s)", "AllDebrid bereitet den Link vor (etwa 3600 s)"},
        {"cannot connect to the server; asking again",
         "keine Verbindung zum Server möglich; erneute Anfrage"},
    };
    // The scope lasts to the end of the test, so the whole table is read in German, and the
    // earlier language returns even if a check fails.
    const LanguageScope in("de");
    // Translation can wrap the inserted values in invisible direction marks. They are stripped so
    // that the comparison is about the words, and the stored line is printed to tell which pair
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(i18n::strip_isolates(shown_log_line(c.stored)), c.shown) << c.stored;
}

// A failure inside a line, as the log words it, reads in the words the windows show it in; one the catalogue
// does not word stays as written inside the translated line.
TEST(LogLineTexts, AFailureInsideALineReadsInTheCataloguesWords) {
    // Two translations are nested here: the frame of the line, such as "Failed:" or "Connection 2:
    // ...; retrying", and the failure inside it. The disk space failure has no wording of its own,
    // so even its numbers keep the English point, 2.86 and not 2,86. The wording for a busy server
    // has a semicolon of its own, and the retry note still follows after it.
    const struct {
        // Details that came from the server, such as "404 Not Found" or "550 No such file", are
        // expected back word for word.
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Failed: server answered 404 Not Found",
         "Fehlgeschlagen: der Server hat mit 404 Not Found geantwortet"},
        {"Failed: not enough disk space: 2.86 MB needed, 1.00 MB free",
         "Fehlgeschlagen: not enough disk space: 2.86 MB needed, 1.00 MB free"},
        {"Failed: a thing went wrong (somehow)", "Fehlgeschlagen: a thing went wrong (somehow)"},
        {"Failed: the FTP server answered 550 No such file",
         "Fehlgeschlagen: der FTP-Server hat mit 550 No such file geantwortet"},
        {"Connection 1: cannot connect to the server (Connection refused); retrying",
         "Verbindung 1: keine Verbindung zum Server möglich (Connection refused); neuer Versuch"},
        {"Connection 2: server busy (503 Service Unavailable); retrying",
         "Verbindung 2: der Server ist ausgelastet (503 Service Unavailable); versuchen Sie es später noch "
         "einmal; neuer Versuch"},
        {"Connection 3: connection closed before the segment was complete; retrying",
         "Verbindung 3: die Verbindung wurde geschlossen, bevor der Teil vollständig war; neuer Versuch"},
    };
    // German is active for both steps, the line and the failure within it.
    const LanguageScope in("de");
    for (const auto& c : cases)
        EXPECT_EQ(i18n::strip_isolates(shown_log_line(c.stored)), c.shown) << c.stored;
}

// A line of no kind the engine writes is shown as stored: the core's lines are already in their language,
// and a near miss of a kind is no line of it.
TEST(LogLineTexts, ALineOfNoKnownKindIsShownAsStored) {
    // Each near miss breaks a pattern in one place: a word where a number belongs ("one", "many"),
    // nothing after "Connecting to ", a full stop after "Stopped", or no text at all. The first
    // line is already German and must not be translated again. In English even a known kind stays
    // as stored, so "1 connections" is not turned into a singular.
    const struct {
        // The language differs from case to case, so it is part of the table instead of being set
        // once for the test.
        const char* language;
        const char* stored;
    } cases[] = {
        {"de", "Verbindung 1: keine Verbindung zum Server möglich; neuer Versuch"},
        {"de", "Connection one: the part file is gone; retrying"},
        {"de", "host.example allows many connections"},
        {"de", "Connecting to "},
        {"de", "Stopped."},
        {"de", ""},
        {"fr", "yt-dlp: [download] 12.5% of 3.00MiB"},
        {"en", "Connection 1: the part file is gone; retrying"},
        {"en", "host.example allows 1 connections"},
    };
    for (const auto& c : cases) {
        // Made inside the loop, the scope ends with its case, so the earlier language is back
        // before the next one is chosen.
        const LanguageScope in(c.language);
        // Nothing is stripped here, unlike in the tests above: the result must equal the stored
        // line exactly, so added direction marks would fail the check too.
        EXPECT_EQ(shown_log_line(c.stored), c.stored) << c.language << ": " << c.stored;
    }
}

// Resting on a download's Status cell in a German window shows the engine's lines of its log in German.
TEST(LogLineTexts, TheStatusTipOfAGermanWindowShowsTheEngineLinesInGerman) {
    // Declared before the fixture, the scope is destroyed after it, so the list lives wholly
    // within the German language.
    const LanguageScope in("de");
    ListFixture f;
    f.set_names({"a.zip", "b{1}.zip"});
    f.items.resize(2);
    // The ids are copied from the fixture after the names are set, since that is what creates
    // them. Through them the list can match an item to its row.
    for (std::size_t i = 0; i < 2; ++i) f.items[i].id = f.ids[i];
    // Only the second download gets a log, so the tip must belong to the row under the pointer and
    // not just to the first item. Its three lines cover a host name, a size and a numbered
    // connection with a failure inside.
    f.items[1].log.emplace_back(0, "Connecting to files.example");
    f.items[1].log.emplace_back(0, "Size: 2.00 MB; the server accepts ranges");
    f.items[1].log.emplace_back(0, "Connection 2: cannot connect to the server; retrying");
    f.run();
    const ColumnSpan status = f.span_of(app::kStatusColumn);
    // The x comes from the Status column and the y from the middle of row 1, which together point
    // at that row's Status cell.
    f.h.move({(status.left + status.right) / 2, f.row_point(1).y});
    // Frames run until nothing is left to do before the clock moves on, so the pointer is already
    // at rest when the wait for the tip begins.
    f.settle();
    f.h.advance(600ms);
    f.run(2);
    // The tip may be painted as several pieces of text. They are joined in painting order with
    // nothing between them, so a search works as long as its phrase lies within one piece or runs
    // on directly into the next.
    std::string tip;
    for (const auto& s : f.h.ctx().shapes(Context::root())->shapes) {
        // Text outside the tooltip band, such as the cells and the header, is left out, so a match
        // can't come from the list itself.
        if (s.band != BandOrder::Tooltip) continue;
        if (const auto* t = std::get_if<Shape::Text>(&s.what)) tip += t->block->text;
    }
    // The marks have to go before the searches, because one around the host name or the size would
    // split the phrase looked for.
    tip = i18n::strip_isolates(tip);
    EXPECT_NE(tip.find("Verbindung mit files.example wird hergestellt"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Größe: 2,00 MB; der Server nimmt Bereichsanfragen an"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Verbindung 2: keine Verbindung zum Server möglich; neuer Versuch"), std::string::npos)
        << tip;
    // Finding the German is not enough: this makes sure the English line is not shown beside it.
    EXPECT_EQ(tip.find("Connecting"), std::string::npos) << tip;
}

}  // namespace
}  // namespace kzo::window
