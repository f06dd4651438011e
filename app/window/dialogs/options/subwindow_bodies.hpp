#pragma once
// The bodies of the Options sub-windows: each draws one frame at the content origin, edits the payload it is
// given and answers keep open, OK or Cancel (Escape counts as Cancel, Enter as OK while OK is enabled). The
// host (options_subwindows) gives them their windows and acts on the answer.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

// 0 keep open, 1 OK, 2 Cancel or closed.
using SubwindowAnswer = DialogAnswer;

inline constexpr Vec2 kDnsDialogSize{400, 312};
inline constexpr Vec2 kLoginDialogSize{300, 150};
inline constexpr Vec2 kExceptionDialogSize{300, 118};
inline constexpr Vec2 kCertsDialogSize{460, 260};

// A caption ending at x 130 on row + 14, then a one-line box from x 138 to 386 bound to `text`.
Response labelled_text_row(Ui& ui, Vec2 o, float row, std::string_view caption, std::string& text,
                           bool enabled);

// "DNS settings": the way of asking, the servers or the preset's server, the fall-back, and a Test run by
// the door off the window thread.
SubwindowAnswer dns_dialog(Ui& ui, app::DnsDialogState& s, Vec2 o, WindowModel& door);
// "New login" / "Edit login": site/path, user, masked password.
SubwindowAnswer site_login_dialog(Ui& ui, app::LoginDialogState& s, Vec2 o);
// "New exception" / "Edit exception": a server and its connections, from 1 to `most`.
SubwindowAnswer server_connections_dialog(Ui& ui, std::string& server, std::string& connections,
                                          std::uint32_t most, Vec2 o);
// "Allowed certificates": the list with its three columns, Remove (also Delete) taking the selected entry
// off `certs` and `rows` at once, Close (also Escape) answering Cancel; never OK, as nothing waits.
SubwindowAnswer trusted_certs_dialog(Ui& ui, std::vector<app::CertRow>& rows, RowListState& list,
                                     std::vector<model::AllowedCert>& certs, Vec2 o);

}  // namespace kzo::window
