#include "script/html/markup_serializer.h"

#include <algorithm>
#include <array>

namespace quenlo::script::html::detail {
namespace {

constexpr GumboTag kVoidTags[] = {
    GUMBO_TAG_AREA,   GUMBO_TAG_BASE,   GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
    GUMBO_TAG_COL,    GUMBO_TAG_EMBED,  GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMG,
    GUMBO_TAG_INPUT,  GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,     GUMBO_TAG_META,    GUMBO_TAG_PARAM,
    GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,  GUMBO_TAG_WBR,
};

// Elements whose text children are written without escaping.
constexpr GumboTag kRawTextTags[] = {
    GUMBO_TAG_STYLE,   GUMBO_TAG_SCRIPT,   GUMBO_TAG_XMP,       GUMBO_TAG_IFRAME,
    GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_PLAINTEXT,
};

bool isHtmlTagIn(const GumboNode* node, const GumboTag* begin, const GumboTag* end) {
    return node && isElementNode(node) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
           std::find(begin, end, node->v.element.tag) != end;
}

bool isVoid(const ElementRecord& e) {
    return isHtmlTagIn(e.node, std::begin(kVoidTags), std::end(kVoidTags));
}

enum class EscapeMode { Text, Attribute };

// Bytes that may need replacing in each mode; 0xC2 starts a no-break space (C2 A0).
constexpr std::array<bool, 256> escapeTable(EscapeMode mode) {
    std::array<bool, 256> table{};
    table['&'] = table['<'] = table['>'] = table[0xC2] = true;
    table['"'] = mode == EscapeMode::Attribute;
    return table;
}
constexpr auto kTextEscapes = escapeTable(EscapeMode::Text);
constexpr auto kAttributeEscapes = escapeTable(EscapeMode::Attribute);

void appendEscaped(std::string_view text, EscapeMode mode, std::string& out) {
    const auto& table = mode == EscapeMode::Text ? kTextEscapes : kAttributeEscapes;
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!table[c]) continue;
        const char* replacement = nullptr;
        size_t consumed = 1;
        switch (c) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = "&gt;";
                break;
            case '"':
                replacement = "&quot;";
                break;
            default:  // 0xC2
                if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                    replacement = "&nbsp;";
                    consumed = 2;
                }
                break;
        }
        if (!replacement) continue;
        out.append(text.data() + run, i - run);
        out += replacement;
        i += consumed - 1;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

bool isTextNode(const GumboNode* node) {
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
           node->type == GUMBO_NODE_CDATA;
}

struct TextVisitor {
    std::string& out;
    bool enter(const ElementRecord&) { return true; }
    void leave(const ElementRecord&) {}
    void other(const GumboNode* node) {
        if (isTextNode(node)) out += node->v.text.text;
    }
};

struct MarkupVisitor {
    const DocumentTree& tree;
    std::string& out;
    const ElementRecord* skipped;  // the element whose own tags stay out (inner markup)

    bool enter(const ElementRecord& e) {
        if (&e == skipped) return true;
        out += '<';
        out += e.name;
        for (auto* a = tree.attributesBegin(e); a != tree.attributesEnd(e); ++a) {
            out += ' ';
            out += a->name;
            out += "=\"";
            appendEscaped(a->value, EscapeMode::Attribute, out);
            out += '"';
        }
        out += '>';
        return !isVoid(e);
    }
    void leave(const ElementRecord& e) {
        if (&e == skipped) return;
        out += "</";
        out += e.name;
        out += '>';
    }
    void other(const GumboNode* node) {
        if (isTextNode(node)) {
            if (isHtmlTagIn(node->parent, std::begin(kRawTextTags), std::end(kRawTextTags))) {
                out += node->v.text.text;
            } else {
                appendEscaped(node->v.text.text, EscapeMode::Text, out);
            }
        } else if (node->type == GUMBO_NODE_COMMENT) {
            out += "<!--";
            out += node->v.text.text;
            out += "-->";
        }
    }
};

}  // namespace

void MarkupSerializer::appendText(uint32_t index, std::string& out) const {
    TextVisitor visitor{out};
    m_tree.walk(index, visitor);
}

void MarkupSerializer::appendMarkup(uint32_t index, bool includeSelf, std::string& out) const {
    const ElementRecord& e = m_tree.element(index);
    if (!includeSelf && isVoid(e)) return;
    MarkupVisitor visitor{m_tree, out, includeSelf ? nullptr : &e};
    m_tree.walk(index, visitor);
}

}  // namespace quenlo::script::html::detail
