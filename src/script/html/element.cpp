#include "script/html/element.h"

#include "script/html/markup_serializer.h"
#include "script/html/selector.h"

#include <algorithm>

namespace quenlo::script::html {

using detail::kNoElement;

std::optional<std::string_view> Element::attribute(std::string_view name) const {
    for (const Attribute& a : attributes()) {
        if (a.name == name) return a.value;
    }
    return std::nullopt;
}

std::span<const Attribute> Element::attributes() const {
    const auto& e = record();
    return {m_tree->attributesBegin(e), m_tree->attributesEnd(e)};
}

std::string Element::text() const {
    std::string out;
    detail::MarkupSerializer(*m_tree).appendText(m_index, out);
    return out;
}

std::string Element::innerHtml() const {
    std::string out;
    detail::MarkupSerializer(*m_tree).appendMarkup(m_index, false, out);
    return out;
}

std::string Element::outerHtml() const {
    std::string out;
    detail::MarkupSerializer(*m_tree).appendMarkup(m_index, true, out);
    return out;
}

std::vector<Element> Element::children() const {
    std::vector<Element> out;
    const auto& e = record();
    // In document order the first element after this one, when inside its subtree, is its
    // first element child.
    for (uint32_t c = m_index + 1 < e.subtreeEnd ? m_index + 1 : kNoElement; c != kNoElement;
         c = m_tree->element(c).nextSibling) {
        out.emplace_back(m_tree, c);
    }
    return out;
}

std::optional<Element> Element::parent() const {
    return at(record().parent);
}

std::optional<Element> Element::firstChild() const {
    const GumboVector& nodes = record().node->v.element.children;
    if (nodes.length == 0 || !detail::isElementNode(static_cast<const GumboNode*>(nodes.data[0]))) {
        return std::nullopt;
    }
    return Element(m_tree, m_index + 1);
}

std::optional<Element> Element::nextElementSibling() const {
    return at(record().nextSibling);
}

std::optional<Element> Element::previousElementSibling() const {
    return at(record().previousSibling);
}

std::optional<Element> Element::querySelector(std::string_view selector) const {
    auto found = selectElements(m_tree, m_index + 1, record().subtreeEnd, selector, true);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<Element> Element::querySelectorAll(std::string_view selector) const {
    return selectElements(m_tree, m_index + 1, record().subtreeEnd, selector, false);
}

std::optional<Element> Element::at(uint32_t index) const {
    if (index == kNoElement) return std::nullopt;
    return Element(m_tree, index);
}

std::vector<Element> selectElements(const std::shared_ptr<const detail::DocumentTree>& tree,
                                    uint32_t begin, uint32_t end, std::string_view selector,
                                    bool firstOnly) {
    std::vector<uint32_t> indices;
    Selector::compile(selector)->select(*tree, begin, end, firstOnly, indices);
    std::vector<Element> out;
    out.reserve(indices.size());
    for (uint32_t i : indices) out.emplace_back(tree, i);
    return out;
}

}  // namespace quenlo::script::html
