#pragma once

#include "script/html/element.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quenlo::script::html {

// A whole HTML document parsed by gumbo the way HTML5 parsing does it: malformed markup is
// repaired, and text without markup still gets html, head and body elements. Input is UTF-8
// (invalid sequences become U+FFFD). The document owns its tree; copies share it, and element
// handles keep it alive. Immutable: any thread may read it. The query functions throw
// SelectorError for a selector they cannot compile.
class Document {
public:
    static Document parse(std::string_view utf8);

    // The root "html" element; the parser always makes one.
    Element documentElement() const { return Element(m_tree, 0); }
    // The first "body" element inside the root; none in a frameset document.
    std::optional<Element> body() const;

    std::optional<Element> querySelector(std::string_view selector) const;
    std::vector<Element> querySelectorAll(std::string_view selector) const;

private:
    explicit Document(std::shared_ptr<const detail::DocumentTree> tree) : m_tree(std::move(tree)) {}

    std::shared_ptr<const detail::DocumentTree> m_tree;
};

}  // namespace quenlo::script::html
