#include "engine/net/error_texts.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"

namespace kzo::net {
namespace {

std::string lri(std::string_view text) {
    return i18n::isolate_text(i18n::kLri, text);
}

DownloadError service(ServiceFaultKind kind, std::string text = {}) {
    return fail::Refused{
        SiteError{SiteErrorKind::Service, "Realbox", ServiceFault{kind, std::move(text), {}}}};
}

DownloadError cert(CertProblem problem, bool self_signed = false, std::optional<std::string> expired = {}) {
    CertInfo info;
    info.self_signed = self_signed;
    info.expired_since = std::move(expired);
    return fail::Certificate{CertRefusal{problem, info}};
}

// One failure for every source text of the failure catalogue.
std::vector<DownloadError> one_of_every_text() {
    std::vector<DownloadError> all = {
        DownloadError::http({HttpErrorClass::TimedOut, {}}),
        DownloadError::http({HttpErrorClass::Connect, {"refused"}}),
        DownloadError::http({HttpErrorClass::Body, {}}),
        DownloadError::http({HttpErrorClass::Redirect, {}}),
        DownloadError::http({HttpErrorClass::Other, {}}),
        fail::Status{404},
        fail::BotCheck{},
        fail::Throttled{503, {}},
        fail::BadRange{"x"},
        fail::ShortBody{},
        fail::FileChanged{},
        fail::NoRanges{},
        fail::BadState{"x"},
        DownloadError::io(platform::IoError::from_errno(EIO)),
        fail::NoSpace{1, 2},
        fail::DiskFull{},
        fail::TooBigForDrive{5, "FAT32"},
        fail::Cancelled{},
        fail::Adapter{AdapterError::down("eth0")},
        fail::Adapter{AdapterError::family(asio::ip::make_address("::1"), "eth0")},
        fail::Adapter{AdapterError::unbound("eth0")},
        fail::Adapter{AdapterError::not_supported("eth0", "FTP")},
        fail::InUse{"/a"},
        fail::DestinationUnavailable{"/a"},
        fail::DriveGone{},
        fail::PathTooLong{"/a"},
        fail::GotWebPage{},
        fail::NotTheFile{1, 2},
        fail::RangesUnavailable{},
        fail::LinkExpired{},
        fail::SlowConnection{},
        fail::ChecksumMismatch{"MD5"},
        fail::FtpReply{550, "no"},
        fail::Net{NetKind::Tls, ""},
        fail::NoCertificates{},
        fail::Refused{SiteError{SiteErrorKind::Drive, "quota", {}}},
        fail::Refused{SiteError{SiteErrorKind::SignIn, "", {}}},
        fail::Refused{SiteError{SiteErrorKind::NoAccess, "", {}}},
        fail::Refused{SiteError{SiteErrorKind::Folder, "", {}}},
        fail::Refused{SiteError{SiteErrorKind::NeedsBrowser, "Filebin", {}}},
        fail::Refused{SiteError{SiteErrorKind::NotTaken, "Filebin", {}}},
        cert(CertProblem::Expired),
        cert(CertProblem::Expired, false, "2024-01-02"),
        cert(CertProblem::NotYetValid),
        cert(CertProblem::Untrusted),
        cert(CertProblem::Untrusted, true),
        cert(CertProblem::WrongName),
        cert(CertProblem::Revoked),
        cert(CertProblem::NotForWebsites),
        cert(CertProblem::Other),
    };
    for (int z = 0; z <= static_cast<int>(ZipFaultKind::Changed); ++z) {
        all.push_back(fail::Zip{ZipFault{static_cast<ZipFaultKind>(z), "detail", 14}});
    }
    for (int k = 0; k < static_cast<int>(ServiceFaultKind::Other); ++k) {
        all.push_back(service(static_cast<ServiceFaultKind>(k), "a.bin"));
    }
    return all;
}

class ErrorTexts : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_active_language(i18n::kEnglishIndex); }
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(ErrorTexts, EnglishTextsWithIsolatedValues) {
    struct Case {
        DownloadError error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {DownloadError::io(platform::IoError::make(platform::IoErrorKind::StorageFull,
                                                   "There is not enough space on the disk. (os error 112)")),
         "disk error: There is not enough space on the disk"},
        {DownloadError::http(
             {HttpErrorClass::Connect, {"outer", "tcp connect error for https://a.example/"}}),
         "cannot connect to the server"},
        {DownloadError::http({HttpErrorClass::Body, {"outer", "Connection reset by peer (os error 104)"}}),
         "the connection was lost while receiving data (Connection reset by peer)"},
        {fail::Net{NetKind::Connect, " (os error 10061)"}, "cannot connect to the server"},
        {fail::Net{NetKind::Timeout, "no answer after 30 s."},
         "the server did not answer in time (no answer after 30 s)"},
        {fail::Status{404}, "the server answered " + lri("404 Not Found")},
        {fail::Throttled{429, std::chrono::seconds{3}},
         "the server is busy (" + lri("429 Too Many Requests") + "); try again later"},
        {fail::Cancelled{}, "cancelled"},
        {cert(CertProblem::Untrusted, true),
         "the site's security certificate is self-signed, so KZO can't be sure it's the real site (your "
         "browser "
         "warns about it too)"},
        {fail::Certificate{CertRefusal{CertProblem::Untrusted, std::nullopt}},
         "the site's security certificate isn't trusted (it's self-signed or from an unknown issuer), so KZO "
         "can't "
         "be sure it's the real site (your browser warns about it too)"},
        {fail::Zip{ZipFault{ZipFaultKind::Damaged, "bad offset 12", 0}},
         "this ZIP's list of files is damaged: download the whole archive"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(download_error_text(c.error), c.text) << fmt_download_error(c.error);
}

TEST_F(ErrorTexts, PathTooLongNamesTheLimitOfThePathRules) {
    const DownloadError error = fail::PathTooLong{"/d/\xff.iso"};
    const std::string path = lri("/d/\xEF\xBF\xBD.iso");  // a byte that is not UTF-8 shows as U+FFFD
    EXPECT_EQ(download_error_text(error, {.long_paths = true}),
              "the file name is too long: at most \u2068"
              "255\u2069 characters with the files saved while it downloads. Choose a "
              "shorter name (" +
                  path + ")");
    EXPECT_EQ(download_error_text(error), download_error_text(error, {.long_paths = true}))
        << "this system allows long paths: no Windows limit is named";
    EXPECT_EQ(download_error_text(error, {.long_paths = false}),
              "the path is too long for Windows: at most \u2068"
              "259\u2069 characters with the files saved while it downloads. "
              "Choose a shorter file name or folder (" +
                  path + ")");
}

TEST_F(ErrorTexts, ServiceAndAdapterTexts) {
    EXPECT_EQ(service_fault_text("Realbox", {ServiceFaultKind::NotPremium, "", {}}),
              "Realbox: this needs a premium account");
    EXPECT_EQ(service_fault_text("Realbox", {ServiceFaultKind::Other, "quota", {}}),
              "\u2068Realbox\u2069: " + lri("quota"));
    EXPECT_EQ(adapter_error_text(AdapterError::down("eth0")), "the network adapter eth0 is not connected");
}

TEST_F(ErrorTexts, OsErrorTextCutsTheLastNumber) {
    EXPECT_EQ(shown_os_error_text("Access is denied. (os error 5)"), "Access is denied");
    EXPECT_EQ(shown_os_error_text("a (os error 1) b (os error 2)"), "a (os error 1) b");
    EXPECT_EQ(shown_os_error_text("kept (os error 5"), "kept (os error 5");
}

TEST_F(ErrorTexts, GermanComesFromTheCatalogue) {
    i18n::apply_language_choice("de");
    ASSERT_EQ(i18n::active_language_code(), "de");
    EXPECT_EQ(download_error_text(fail::Cancelled{}), "abgebrochen");
    EXPECT_EQ(download_error_text(fail::Status{404}),
              "der Server hat mit " + lri("404 Not Found") + " geantwortet");
    EXPECT_EQ(download_error_text(fail::Net{NetKind::Lost, "reset"}),
              "die Verbindung ist beim Empfangen der Daten abgebrochen (reset)");
}

// Every shipped language translates every failure text: a source text mistyped here or in a catalogue shows
// up as English.
TEST_F(ErrorTexts, EveryShippedLanguageTranslatesEveryText) {
    const auto errors = one_of_every_text();
    std::vector<std::string> english;
    for (const auto& e : errors) english.push_back(download_error_text(e));
    int languages = 0;
    for (const std::string_view code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        ++languages;
        for (std::size_t k = 0; k < errors.size(); ++k) {
            const std::string text = download_error_text(errors[k]);
            // "{service}: {message}" reads the same in most languages.
            const auto* refused = errors[k].get<fail::Refused>();
            if (refused && refused->error.kind == SiteErrorKind::Service &&
                refused->error.fault.kind == ServiceFaultKind::Other) {
                continue;
            }
            EXPECT_NE(i18n::strip_isolates(text), i18n::strip_isolates(english[k]))
                << code << ": " << english[k];
        }
    }
    EXPECT_GE(languages, 9);
}

}  // namespace
}  // namespace kzo::net
