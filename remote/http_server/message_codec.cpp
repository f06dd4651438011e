/*
 * Request bytes become records and answers become bytes here, both through Beast. Bytes enter by
 * put with the parser's eager mode off, so it stops once the head is whole and head can copy it
 * out. start_body then sets the body limit and turns eager on, after which further put calls fill
 * the body until Done and take_body moves it out. The eager flag doubles as the mark of that step:
 * put reads it to tell HeadDone from NeedMore.
 */
#include "remote/http_server/message_codec.hpp"

#include <boost/beast/http.hpp>

#include <limits>
#include <sstream>

#include "platform/text/text.hpp"
#include "remote/http_server/http_types.hpp"

namespace kzo::http_server {

namespace http = boost::beast::http;

namespace {

// A client may send the whole address as the target: its authority then stands for the Host header, and
// routes go by what follows it.
struct TargetForm {
    std::string path_and_query;
    std::optional<std::string> authority;
};

TargetForm split_target(std::string_view target) {
    const auto scheme_end = target.find("://");
    if (scheme_end == std::string_view::npos || target.starts_with('/')) return {std::string(target), {}};
    const std::string_view scheme = target.substr(0, scheme_end);
    if (!platform::equal_ignoring_ascii_case(scheme, "http") &&
        !platform::equal_ignoring_ascii_case(scheme, "https"))
        return {std::string(target), {}};
    const std::string_view rest = target.substr(scheme_end + 3);
    const auto end = rest.find_first_of("/?");
    // With any user details before the host name: the guard refuses those.
    TargetForm form{"/", std::string(rest.substr(0, end))};
    if (end != std::string_view::npos)
        form.path_and_query =
            rest[end] == '/' ? std::string(rest.substr(end)) : "/" + std::string(rest.substr(end));
    return form;
}

}  // namespace

struct RequestParser::Impl {
    http::request_parser<http::string_body> parser;
};

RequestParser::RequestParser(std::size_t head_limit) : impl_(std::make_unique<Impl>()) {
    impl_->parser.header_limit(static_cast<std::uint32_t>(head_limit));
    // Beast holds a declared Content-Length against the body limit as soon as the head ends, and
    // its default would refuse a large upload there. The service names its own limit only after
    // seeing the head, so none applies until start_body.
    impl_->parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    impl_->parser.eager(false);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
RequestParser::~RequestParser() = default;

RequestParser::Status RequestParser::put(std::string_view bytes, std::size_t& used) {
    boost::system::error_code ec;
    used = impl_->parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    // Checked before the error code and the head state: a request without a body is Done as soon
    // as its head ends, never HeadDone.
    if (impl_->parser.is_done()) return Status::Done;
    if (ec == http::error::need_more || (!ec && used == 0))
        return impl_->parser.is_header_done() && !impl_->parser.eager() ? Status::HeadDone : Status::NeedMore;
    if (ec) {
        // The text is kept for the limit statuses too, since read_body quotes error_text in its
        // 400 answer.
        error_ = ec.message();
        if (ec == http::error::header_limit) return Status::HeadLimit;
        if (ec == http::error::body_limit) return Status::BodyLimit;
        return Status::Bad;
    }
    if (impl_->parser.is_header_done() && !impl_->parser.eager()) return Status::HeadDone;
    return Status::NeedMore;
}

RequestParser::Status RequestParser::put_eof() {
    boost::system::error_code ec;
    impl_->parser.put_eof(ec);
    // An end of stream inside a head or an unfinished body is an error, so a body cut short never
    // counts as Done.
    if (ec) {
        error_ = ec.message();
        return Status::Bad;
    }
    return impl_->parser.is_done() ? Status::Done : Status::Bad;
}

bool RequestParser::head_done() const {
    return impl_->parser.is_header_done();
}
bool RequestParser::done() const {
    return impl_->parser.is_done();
}
bool RequestParser::keep_alive() const {
    return impl_->parser.keep_alive();
}
std::optional<std::uint64_t> RequestParser::content_length() const {
    auto length = impl_->parser.content_length();
    if (!length) return std::nullopt;
    return *length;
}

RequestHead RequestParser::head() const {
    const auto& message = impl_->parser.get();
    RequestHead head;
    head.method = std::string(message.method_string());
    head.target = std::string(message.target());
    TargetForm form = split_target(head.target);
    const std::string& rest = form.path_and_query;
    const auto mark = rest.find('?');
    head.path = rest.substr(0, mark);
    if (mark != std::string::npos) head.query = rest.substr(mark + 1);
    head.authority = std::move(form.authority);
    for (const auto& field : message) head.headers.emplace_back(field.name_string(), field.value());
    // Holds only when taken between the end of the head and the body: "Content-Length: 0" is
    // already done and gives false, while a chunked request gives true even if its body turns out
    // empty.
    head.has_body = !impl_->parser.is_done();
    return head;
}

void RequestParser::start_body(std::size_t limit) {
    // read_body turns away a declared length over the limit before it calls this, so this bound
    // matters for bodies of undeclared length, such as chunked ones.
    impl_->parser.body_limit(limit);
    impl_->parser.eager(true);
}

std::string RequestParser::take_body() {
    // Moves the body out of the parser, so call it once, after Done.
    return std::move(impl_->parser.get().body());
}

std::string serialize_response(const Response& response, bool head_only, bool close) {
    http::response<http::string_body> message;
    message.version(11);
    message.result(response.status);
    // insert adds a field and keeps earlier ones of the same name, so repeated headers all go out.
    for (const auto& [name, value] : response.headers) message.insert(name, value);
    message.body() = response.body;
    message.prepare_payload();
    if (head_only) {
        message.body().clear();
        // The body is gone by now, so the length comes from the response: a HEAD answer for 5
        // bytes says 5 and sends none.
        if (response.status != 204 && response.status != 304)
            message.set(http::field::content_length, std::to_string(response.body.size()));
    }
    if (close) message.keep_alive(false);
    std::ostringstream out;
    out << message;
    return std::move(out).str();
}

}  // namespace kzo::http_server
