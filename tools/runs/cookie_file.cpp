#include "tools/runs/cookie_file.hpp"

#include <unistd.h>

#include <cmath>
#include <limits>

#include "engine/net/addresses/url.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_child.hpp"
#include "tools/helpers/scratch.hpp"
#include "tools/runs/service_hosts.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

CookieFile& CookieFile::operator=(CookieFile&& other) noexcept {
    if (this != &other) {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

CookieFile::~CookieFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view t = platform::trim_unicode_space(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

bool is_cookie_field_safe(std::string_view text) {
    return text.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string_view::npos;
}

std::string header_cookie_domain(std::string_view host) {
    while (host.starts_with('.')) host.remove_prefix(1);
    std::string lower = platform::to_ascii_lower(host);
    const VideoServiceNames names = video_service_names();
    const std::string& main = names.hosts[0];
    if (lower == main || lower.ends_with("." + main))
        return std::string(host.substr(host.size() - main.size()));
    for (std::string_view prefix : {"m.", "mobile."}) {
        if (host.starts_with(prefix) && host.substr(prefix.size()).find('.') != std::string_view::npos)
            return std::string(host.substr(prefix.size()));
    }
    return std::string(host);
}

namespace {

std::string expiry_text(const std::optional<double>& expires) {
    if (!expires || std::isnan(*expires) || std::isinf(*expires) || *expires < 1) return "0";
    if (*expires >= 18446744073709551616.0) return std::to_string(std::numeric_limits<std::uint64_t>::max());
    return std::to_string(static_cast<std::uint64_t>(*expires));
}

void add_jar_lines(const std::vector<ipc::BrowserCookie>& jar, std::string& text) {
    for (const ipc::BrowserCookie& c : jar) {
        std::string_view d = c.domain;
        while (d.starts_with('.')) d.remove_prefix(1);
        if (c.name.empty() || d.empty() || d.find_first_of(" /") != std::string_view::npos) continue;
        if (!is_cookie_field_safe(c.name) || !is_cookie_field_safe(c.value) ||
            !is_cookie_field_safe(c.domain) || !is_cookie_field_safe(c.path))
            continue;
        text += (c.host_only ? "" : ".") + std::string(d) + '\t';
        text += c.host_only ? "FALSE\t" : "TRUE\t";
        text += (!c.path.empty() && c.path.front() == '/' ? c.path : "/") + '\t';
        text += c.secure ? "TRUE\t" : "FALSE\t";
        text += expiry_text(c.expires) + '\t' + c.name + '\t' + c.value + '\n';
    }
}

void add_header_lines(std::string_view header, std::string_view host, std::string& text) {
    std::string domain = header_cookie_domain(host);
    while (true) {
        std::size_t semi = header.find(';');
        std::string_view piece = platform::trim_unicode_space(header.substr(0, semi));
        std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            std::string_view name = piece.substr(0, eq), value = piece.substr(eq + 1);
            if (is_cookie_field_safe(domain) && is_cookie_field_safe(name) && is_cookie_field_safe(value))
                text += "." + domain + "\tTRUE\t/\tFALSE\t0\t" + std::string(name) + '\t' +
                        std::string(value) + '\n';
        }
        if (semi == std::string_view::npos) break;
        header.remove_prefix(semi + 1);
    }
}

}  // namespace

std::optional<std::string> cookie_file_text(const BrowserData& context, std::string_view address) {
    std::string text = "# Netscape HTTP Cookie File\n";
    if (!context.cookie_jar.empty()) {
        add_jar_lines(context.cookie_jar, text);
        return text;
    }
    auto header = trimmed_text(context.cookies);
    auto url = net::Url::parse(address);
    if (!header || !url || url->host().empty()) return std::nullopt;
    add_header_lines(*header, url->host(), text);
    return text;
}

std::expected<RequestArgs, ProcError> write_cookie_file_in(const BrowserData& context,
                                                           std::string_view address,
                                                           const std::optional<fs::path>& folder) {
    RequestArgs result;
    struct Header {
        const std::optional<std::string>& value;
        const char* option;
        const char* prefix;
    };
    for (const Header& h :
         {Header{context.referer, "--referer", ""}, Header{context.user_agent, "--user-agent", ""},
          Header{context.origin, "--add-header", "Origin:"}}) {
        auto value = trimmed_text(h.value);
        if (!value) continue;
        auto checked = check_argument(*value);
        if (!checked) return std::unexpected(checked.error());
        result.args.emplace_back(h.option);
        result.args.push_back(h.prefix + *checked);
    }
    std::optional<std::string> text = cookie_file_text(context, address);
    if (!text) {
        if (context.private_window) result.args.emplace_back("--no-cookies-from-browser");
        return result;
    }
    if (!folder)
        return std::unexpected(ProcError{ProcErrorKind::Start, "yt-dlp", {}, ProcReason::NoCookieFolder});
    auto written = write_new_private_file(*folder, numbered_scratch_name("kzo-cookies", ".txt"), *text);
    if (!written) return std::unexpected(ProcError::not_started("yt-dlp", written.error()));
    result.cookie_file.emplace(*written);
    result.args.emplace_back("--cookies");
    result.args.push_back(written->string());
    return result;
}

std::expected<RequestArgs, ProcError> write_cookie_file(const BrowserData& context,
                                                        std::string_view address) {
    return write_cookie_file_in(context, address, scratch_dir());
}

}  // namespace kzo::tools
