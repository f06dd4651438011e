#include "engine/request/html_tree.hpp"

#include <gumbo.h>

#include <algorithm>
#include <iterator>

#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

const GumboNode* as_node(const void* p) {
    return static_cast<const GumboNode*>(p);
}

void walk(const GumboNode* node, const std::function<void(const HtmlElement&)>& visit) {
    // An explicit stack: deeply nested pages must not exhaust the thread's stack.
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
        const GumboNode* at = stack.back();
        stack.pop_back();
        if (at->type != GUMBO_NODE_ELEMENT && at->type != GUMBO_NODE_TEMPLATE) continue;
        if (at != node) visit(HtmlElement(at));
        const GumboVector& children = at->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

void append_text(const GumboNode* node, std::string& out) {
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
        const GumboNode* at = stack.back();
        stack.pop_back();
        if (at->type == GUMBO_NODE_TEXT || at->type == GUMBO_NODE_WHITESPACE ||
            at->type == GUMBO_NODE_CDATA) {
            out += at->v.text.text;
            out += ' ';
            continue;
        }
        if (at->type != GUMBO_NODE_ELEMENT && at->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboVector& children = at->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

// Elements that never stay open (void ones), or that the parser closes by itself at the next sibling
// or row, so they do not add to the depth.
bool adds_depth(std::string_view tag) {
    static constexpr std::string_view kFlat[] = {
        "area", "base",  "br",     "col",    "embed",    "hr",       "img",    "input", "link",
        "meta", "param", "source", "track",  "wbr",      "p",        "li",     "dt",    "dd",
        "tr",   "td",    "th",     "option", "optgroup", "tbody",    "thead",  "tfoot", "colgroup",
        "rb",   "rt",    "rp",     "frame",  "keygen",   "basefont", "bgsound"};
    return std::find(std::begin(kFlat), std::end(kFlat), tag) == std::end(kFlat);
}

// Where the page nests deeper than kMaxHtmlDepth open elements (by a quick count of start and end tags),
// else its length. The parser's work grows with the square of the depth, so a hostile page is read only
// up to there.
std::size_t depth_cut(std::string_view html) {
    std::size_t depth = 0;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        const std::size_t tag_start = at;
        ++at;
        if (html.substr(at, 3) == "!--") {
            const auto end = html.find("-->", at + 3);
            if (end == std::string_view::npos) break;
            at = end + 3;
            continue;
        }
        const bool closing = at < html.size() && html[at] == '/';
        if (closing) ++at;
        std::size_t end = at;
        while (end < html.size() && is_name_char(html[end])) ++end;
        if (end == at) continue;
        const std::string name = platform::to_ascii_lower(html.substr(at, end - at));
        at = end;
        if (!adds_depth(name)) continue;
        if (closing) {
            if (depth > 0) --depth;
            continue;
        }
        if (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp") {
            // Their text is no markup: skip to the end tag.
            const auto close = platform::to_ascii_lower(html.substr(at)).find("</" + name);
            if (close == std::string::npos) break;
            at += close;
            continue;
        }
        if (++depth > kMaxHtmlDepth) return tag_start;
    }
    return html.size();
}

}  // namespace

std::string_view HtmlElement::tag() const {
    const GumboElement& element = as_node(node_)->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return {piece.data, piece.length};
}

std::optional<std::string_view> HtmlElement::attribute(std::string_view name) const {
    const GumboVector& attributes = as_node(node_)->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (name == attribute->name) return std::string_view(attribute->value);
    }
    return std::nullopt;
}

bool HtmlElement::has_class(std::string_view name) const {
    const auto classes = attribute("class");
    if (!classes) return false;
    std::string_view rest = *classes;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \t\n\r\f");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \t\n\r\f");
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
    return false;
}

std::string HtmlElement::text() const {
    std::string raw;
    append_text(as_node(node_), raw);
    return collapse_white_space(raw);
}

std::string HtmlElement::own_text() const {
    std::string out;
    const GumboVector& children = as_node(node_)->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
            child->type == GUMBO_NODE_WHITESPACE) {
            out += child->v.text.text;
        }
    }
    return out;
}

void HtmlElement::each_descendant(const std::function<void(const HtmlElement&)>& visit) const {
    walk(as_node(node_), visit);
}

struct HtmlTree::Output {
    GumboOutput* output = nullptr;
};

HtmlTree::HtmlTree(std::string_view html)
    : html_(html.substr(0, depth_cut(html))), output_(std::make_unique<Output>()) {
    output_->output = gumbo_parse_with_options(&kGumboDefaultOptions, html_.data(), html_.size());
}

HtmlTree::~HtmlTree() {
    if (output_ && output_->output) gumbo_destroy_output(&kGumboDefaultOptions, output_->output);
}

void HtmlTree::each_element(const std::function<void(const HtmlElement&)>& visit) const {
    if (!output_->output) return;
    const GumboNode* root = output_->output->root;
    visit(HtmlElement(root));
    walk(root, visit);
}

std::optional<std::string> HtmlTree::first_text(std::string_view tag) const {
    std::optional<std::string> found;
    each_element([&](const HtmlElement& element) {
        if (!found && element.tag() == tag) found = element.text();
    });
    return found;
}

std::string decode_html_text(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    // The parser's own reference decoding: the text as the content of an element.
    const HtmlTree tree("<title>" + std::string(text) + "</title>");
    std::optional<std::string> found;
    tree.each_element([&](const HtmlElement& element) {
        if (!found && element.tag() == "title") found = element.own_text();
    });
    return found.value_or(std::string(text));
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

HtmlForm read_form(const HtmlElement& form) {
    HtmlForm out;
    out.action = std::string(form.attribute("action").value_or(""));
    out.method =
        platform::to_ascii_lower(platform::trim_ascii_whitespace(form.attribute("method").value_or("get")));
    if (out.method != "post") out.method = "get";
    form.each_descendant([&](const HtmlElement& element) {
        if (element.tag() != "input") return;
        const auto name = element.attribute("name");
        if (!name || name->empty()) return;
        const std::string type = platform::to_ascii_lower(element.attribute("type").value_or("text"));
        // Buttons and unticked boxes are not sent by a browser either.
        if (type == "submit" || type == "button" || type == "image" || type == "reset" || type == "file")
            return;
        if ((type == "checkbox" || type == "radio") && !element.attribute("checked")) return;
        out.inputs.emplace_back(std::string(*name), std::string(element.attribute("value").value_or("")));
    });
    return out;
}

}  // namespace kzo::engine
