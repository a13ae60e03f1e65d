#pragma once

#include "script/html/document_tree.h"

#include <string>

namespace quenlo::script::html::detail {

// Text and markup of a subtree. Markup follows the HTML fragment serialisation algorithm (as for
// a document with scripting disabled, which is how gumbo parses noscript): attributes in source
// order and double-quoted; void elements without end tags; "&", no-break space, "<" and ">"
// escaped in text and in attribute values, and '"' in attribute values; the text of style,
// script, xmp, iframe, noembed, noframes and plaintext written as it is; comments as
// "<!--data-->". gumbo's whitespace and CDATA nodes are text, template contents are children.
class MarkupSerializer {
public:
    explicit MarkupSerializer(const DocumentTree& tree) : m_tree(tree) {}

    void appendText(uint32_t index, std::string& out) const;
    // The element's children, or with includeSelf the element itself as well.
    void appendMarkup(uint32_t index, bool includeSelf, std::string& out) const;

private:
    const DocumentTree& m_tree;
};

}  // namespace quenlo::script::html::detail
