#pragma once

#include "script/html/document_tree.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::script::html {

// A handle to one element of a parsed Document. It shares ownership of the document, so it
// stays valid (and the document alive) for as long as any handle exists. Cheap to copy; any
// thread may read it. Views it returns (names, attributes) live as long as the document.
// The query functions throw SelectorError for a selector they cannot compile.
class Element {
public:
    Element(std::shared_ptr<const detail::DocumentTree> tree, uint32_t index)
        : m_tree(std::move(tree)), m_index(index) {}

    // Local name: lowercase for HTML elements ("div"), adjusted case for SVG ("foreignObject").
    std::string_view localName() const { return record().name; }
    // The "id" and "class" attributes, "" when absent.
    std::string_view id() const { return record().id; }
    std::string_view className() const { return record().classes; }
    std::optional<std::string_view> attribute(std::string_view name) const;
    // In source order.
    std::span<const Attribute> attributes() const;

    // The data of every text node below the element in document order, without separators;
    // comments add nothing.
    std::string text() const;
    // The HTML fragment serialisation of the children, and of the element itself.
    std::string innerHtml() const;
    std::string outerHtml() const;

    std::vector<Element> children() const;  // element children only
    std::optional<Element> parent() const;  // none when the parent is the document
    // The first child node when it is an element; none when it is text or a comment.
    std::optional<Element> firstChild() const;
    std::optional<Element> nextElementSibling() const;
    std::optional<Element> previousElementSibling() const;

    // Descendants matching the selector, in document order; the selector is judged in the whole
    // document, as the DOM does.
    std::optional<Element> querySelector(std::string_view selector) const;
    std::vector<Element> querySelectorAll(std::string_view selector) const;

    bool operator==(const Element& other) const {
        return m_tree == other.m_tree && m_index == other.m_index;
    }

    const detail::DocumentTree& tree() const { return *m_tree; }
    uint32_t index() const { return m_index; }

private:
    const detail::ElementRecord& record() const { return m_tree->element(m_index); }
    std::optional<Element> at(uint32_t index) const;

    std::shared_ptr<const detail::DocumentTree> m_tree;
    uint32_t m_index;
};

// Shared by the document and element queries: the matches in [begin, end) as handles.
std::vector<Element> selectElements(const std::shared_ptr<const detail::DocumentTree>& tree,
                                    uint32_t begin, uint32_t end, std::string_view selector,
                                    bool firstOnly);

}  // namespace quenlo::script::html
