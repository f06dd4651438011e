#pragma once
// The certificate question, "Security Alert" (window "cert-warning", "cert-warning-<n>" for Download File
// Info window n): the site, why its certificate was refused, the certificate's SHA-256 (copyable), and
// "Continue once", "Always for this site" or "Cancel" (the default; also Escape and the close box; Enter does
// nothing). Its step shows the door's questions one at a time and hands each answer back once; a Download
// File Info window runs the same window for its own look-up.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/file_info_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kCertWindowSize{460, 174};  // pt, before the texts' extra lines

// The first is what a pass that did not run the window (another window's own pass) gives: nothing answered.
enum class CertPromptAnswer : std::uint8_t { StillOpen, ContinueOnce, Always, Cancel };

// The host alone on port 443, else "host:port"; upper case, a colon between every two characters.
using app::fingerprint_text;
using app::site_text;
// "cert-warning", or "cert-warning-<n>" for window number n above 1.
std::string cert_window_id(std::uint32_t window_number);

struct CertPromptTexts {
    std::string site, problem, fingerprint;  // as shown
};
// The body at (x, y); grows the window (recorded under `window_id`) when the texts need more than 130 pt.
CertPromptAnswer certificate_dialog(Ui& ui, const CertPromptTexts& texts, std::string_view window_id,
                                    float grown, float x, float y);
// One pass of the window for `question`; `window_number` 0 or 1 for the unnumbered window.
CertPromptAnswer cert_warning_window(Ui& root, WindowsState& windows, std::uint32_t window_number,
                                     const app::CertQuestion& question);
// Once a frame: the oldest question the door holds, its answer handed back.
void cert_question_step(FileInfoDoor& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
