/*
 * Gathers a request from pieces of bytes and copies out the parts the receiver reads. feed is
 * called piece by piece while it returns NeedMore, and the accessors are filled in only at Done.
 * Bytes the parser has not consumed wait in unread_ between calls, since it takes the head only
 * once its end has arrived.
 */
#include "cnl/http_request.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

namespace kzo::cnl {

namespace http = boost::beast::http;

struct RequestReader::Parser {
    http::request_parser<http::string_body> parser;
};

RequestReader::RequestReader(std::size_t body_limit) : parser_(std::make_unique<Parser>()) {
    parser_->parser.body_limit(body_limit);
    parser_->parser.header_limit(kMaxHead);
    parser_->parser.eager(true);
}

// Defined here, where Parser is complete, because unique_ptr needs the whole type to delete it.
RequestReader::~RequestReader() = default;

bool RequestReader::head_done() const {
    return parser_->parser.is_header_done();
}

RequestReader::State RequestReader::feed(std::string_view bytes) {
    auto& p = parser_->parser;
    unread_.append(bytes);
    std::string_view rest(unread_);
    while (!rest.empty() && !p.is_done()) {
        boost::system::error_code ec;
        std::size_t used = p.put(boost::asio::buffer(rest.data(), rest.size()), ec);
        rest.remove_prefix(used);
        if (ec == http::error::header_limit) return State::HeadTooLarge;
        if (ec == http::error::body_limit) return State::TooLarge;
        if (ec && ec != http::error::need_more) return State::Bad;
        if (ec || used == 0) break;
    }
    // rest is a view into unread_, so the buffer may be trimmed only after the loop.
    unread_.erase(0, unread_.size() - rest.size());
    if (!p.is_header_done() && unread_.size() > kMaxHead) return State::HeadTooLarge;
    if (!p.is_done()) return State::NeedMore;
    const auto& req = p.get();
    method_ = std::string(req.method_string());
    std::string_view target(req.target().data(), req.target().size());
    path_ = std::string(target.substr(0, target.find('?')));
    if (auto f = req.find(http::field::origin); f != req.end()) origin_ = std::string(f->value());
    if (auto f = req.find(http::field::referer); f != req.end()) referer_ = std::string(f->value());
    body_ = req.body();
    return State::Done;
}

}  // namespace kzo::cnl
