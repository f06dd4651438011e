#pragma once
// A parsed HTML page seen as its elements in document order, for the few things the engine reads from
// pages: links, forms, titles and marked-up messages. Parsing follows the HTML5 rules (gumbo), so broken
// markup reads as a browser would read it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/form_encoding.hpp"

namespace kzo::engine {

class HtmlElement {
  public:
    // Lower-case tag name ("a", "form").
    std::string_view tag() const;
    // The attribute's value (name in lower case), none when absent.
    std::optional<std::string_view> attribute(std::string_view name) const;
    // Whether the class attribute holds this class among its white-space separated names.
    bool has_class(std::string_view name) const;
    // All text inside, white space runs collapsed to one space and trimmed.
    std::string text() const;
    // The element's own text children joined as they are (the content of a script element).
    std::string own_text() const;
    // Descendant elements in document order.
    void each_descendant(const std::function<void(const HtmlElement&)>& visit) const;

    explicit HtmlElement(const void* node) : node_(node) {}

  private:
    const void* node_;
};

// A page is read up to where it nests deeper than this.
inline constexpr std::size_t kMaxHtmlDepth = 1024;

class HtmlTree {
  public:
    explicit HtmlTree(std::string_view html);
    ~HtmlTree();
    HtmlTree(const HtmlTree&) = delete;
    HtmlTree& operator=(const HtmlTree&) = delete;

    // Every element in document order.
    void each_element(const std::function<void(const HtmlElement&)>& visit) const;
    // The text of the first element with that tag, none when there is none.
    std::optional<std::string> first_text(std::string_view tag) const;

  private:
    std::string html_;
    struct Output;
    std::unique_ptr<Output> output_;
};

// Decodes character references ("&amp;", "&#233;", "&eacute;") as HTML text does.
std::string decode_html_text(std::string_view text);

// White space runs become one space; the ends are trimmed.
std::string collapse_white_space(std::string_view text);

// A form's submission: its action resolved by the caller, its method and its inputs with their values.
struct HtmlForm {
    std::string action;                                       // as written; empty means the page itself
    std::string method;                                       // "get" or "post"
    std::vector<std::pair<std::string, std::string>> inputs;  // named inputs in order (hidden ones included)
};

// The form's fields encoded as application/x-www-form-urlencoded.
using ipc::form_encoded;

// The form element read as a submission.
HtmlForm read_form(const HtmlElement& form);

}  // namespace kzo::engine
