/*
 * Parses a page into one shared tree and answers selector queries by handing that tree, with an
 * index range, to selectElements.
 */
#include "script/html/document.h"

namespace quenlo::script::html {

Document Document::parse(std::string_view utf8) {
    return Document(std::make_shared<const detail::DocumentTree>(utf8));
}

std::optional<Element> Document::body() const {
    return documentElement().querySelector("body");
}

std::optional<Element> Document::querySelector(std::string_view selector) const {
    // The range starts at index 0, the html element, and ends at the tree's size.
    auto found = selectElements(m_tree, 0, m_tree->size(), selector, true);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<Element> Document::querySelectorAll(std::string_view selector) const {
    return selectElements(m_tree, 0, m_tree->size(), selector, false);
}

}  // namespace quenlo::script::html
