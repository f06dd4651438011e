/*
 * Parses a page with Gumbo and hands its elements to a callback as structs that own their strings,
 * so what a visitor keeps does not depend on the parse tree, which is freed when the walk ends.
 * Decoding character references uses the same walk on a small page built around the text.
 * Collapsing white space is separate and needs no parser.
 */
#include "engine/resolve/html.hpp"

#include <gumbo.h>

#include <memory>

#include "platform/text.hpp"

namespace kzo::engine {

namespace {

// The tree has to be freed through the same options it was allocated with; parse uses the default
// ones too.
struct OutputFree {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};
using Output = std::unique_ptr<GumboOutput, OutputFree>;

// Gumbo's original-text pieces point into `page`, so its bytes must outlive the returned tree.
Output parse(std::string_view page) {
    return Output(gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size()));
}

// Gumbo has no normalized name for a tag it doesn't know, so the name is cut from the source text:
// "<My-Tag a=1>" is narrowed to "My-Tag" and lowered to "my-tag".
std::string tag_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return platform::to_ascii_lower(std::string_view(original.data, original.length));
}

// A no-break space is not among these, so it survives collapsing.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

// The view points into this element's own value and is good only while the element lives
// unchanged.
std::optional<std::string_view> HtmlElement::attribute(std::string_view name) const {
    for (const auto& [key, value] : attributes) {
        if (platform::equal_ignoring_ascii_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

void for_each_element(std::string_view page, const std::function<void(const HtmlElement&)>& visit) {
    const Output output = parse(page);
    if (!output) return;
    // Depth first, children in order; an explicit stack, as pages nest deeply.
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        // A template has its own node type but keeps its data in the same `element` member.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& element = node->v.element;
        HtmlElement out;
        out.tag = tag_name(element);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            out.attributes.emplace_back(platform::to_ascii_lower(attribute->name), attribute->value);
        }
        // Text of nested elements stays with them: "<p>a<b>x</b>c</p>" gives "ac" for p and "x"
        // for b.
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
                child->type == GUMBO_NODE_WHITESPACE) {
                out.text += child->v.text.text;
            }
        }
        visit(out);
        // Pushed last to first, so the first child is on top of the stack and is visited next.
        for (unsigned i = element.children.length; i > 0; --i) {
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
        }
    }
}

std::string decode_html_text(std::string_view text) {
    // Without an ampersand there is no reference to decode, which saves a parse.
    if (text.find('&') == std::string_view::npos) return std::string(text);
    // The parser's own reference decoding: the text as the content of an element.
    const std::string page = "<title>" + std::string(text) + "</title>";
    std::string out;
    bool found = false;
    for_each_element(page, [&](const HtmlElement& element) {
        if (found || element.tag != "title") return;
        found = true;
        out = element.text;
    });
    return found ? out : std::string(text);
}

// A run is only remembered, and written as one space before the next other character. So leading
// and trailing runs leave nothing: "  a \n b " becomes "a b".
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (is_space(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace kzo::engine
