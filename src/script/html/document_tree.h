#pragma once

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quenlo::script::html {

// One attribute as the parser gives it: the name in source case rules (lowercase on HTML
// elements, adjusted case on SVG and MathML ones, "xlink:href" style for namespaced ones) and the
// value with character references decoded. Both views live as long as their document.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

namespace detail {

inline constexpr uint32_t kNoElement = UINT32_MAX;

// The memory of one document's gumbo tree: gumbo makes every node, vector and text of the parse
// through it, and it all goes at once with the arena, so neither the parse's own mallocs nor a
// walk that frees the tree node by node is paid for. What gumbo frees while it parses (token
// buffers, vectors it outgrew) is not reused; that is a small share of what it asks for on real
// pages, and at most a few bytes per byte of input on pathological ones, beside the tree that
// gumbo itself keeps (up to tens of bytes per byte of input). Not thread-safe: used by the one
// parse, then only freed.
class ParseArena {
public:
    ParseArena() = default;
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    void* allocate(size_t size);
    // gumbo's allocator and deallocator, with the arena as their user data.
    static void* allocateFor(void* arena, size_t size);
    static void deallocateFor(void*, void*) {}

private:
    static constexpr size_t kFirstChunk = size_t(64) << 10;
    static constexpr size_t kLargestChunk = size_t(1) << 20;

    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    std::byte* m_next = nullptr;
    size_t m_left = 0;
    size_t m_chunkSize = kFirstChunk;
};

// What the selector matcher and the element handles need of one element, computed once at parse
// time so that matching never walks sibling lists.
struct ElementRecord {
    const GumboNode* node = nullptr;
    std::string_view name;  // local name: lowercase for HTML, adjusted case for foreign elements
    std::string_view id;
    std::string_view classes;
    GumboNamespaceEnum ns = GUMBO_NAMESPACE_HTML;
    bool hasId = false;
    uint32_t parent = kNoElement;           // kNoElement when the parent is the document
    uint32_t previousSibling = kNoElement;  // nearest element siblings
    uint32_t nextSibling = kNoElement;
    uint32_t subtreeEnd = 0;  // one past the last descendant in document order
    uint32_t attributesBegin = 0;
    uint32_t attributesEnd = 0;
    uint32_t childPosition = 0;  // 1-based among the parent's element children
    uint32_t siblingCount = 0;   // element children of the parent
    uint32_t typePosition = 0;   // 1-based among siblings with the same name and namespace
    uint32_t typeCount = 0;      // siblings with the same name and namespace

    bool isHtml() const { return ns == GUMBO_NAMESPACE_HTML; }
};

// The parsed document: the source text, gumbo's tree and our element index in document order
// (element 0 is the root "html" element, which the parser always makes). Immutable once built,
// so any number of threads may read it; shared by the document and every element handle.
class DocumentTree {
public:
    explicit DocumentTree(std::string_view utf8);
    ~DocumentTree();
    DocumentTree(const DocumentTree&) = delete;
    DocumentTree& operator=(const DocumentTree&) = delete;

    const std::vector<ElementRecord>& elements() const { return m_elements; }
    const ElementRecord& element(uint32_t index) const { return m_elements[index]; }
    const Attribute* attributesBegin(const ElementRecord& e) const {
        return m_attributes.data() + e.attributesBegin;
    }
    const Attribute* attributesEnd(const ElementRecord& e) const {
        return m_attributes.data() + e.attributesEnd;
    }
    uint32_t size() const { return static_cast<uint32_t>(m_elements.size()); }

    // Walks the subtree of one element in document order without recursion (pages nest deeply).
    // Calls visitor.enter(record) for each element, which returns whether to descend, then
    // visitor.leave(record) after its children; visitor.other(node) for every other node.
    template <class Visitor>
    void walk(uint32_t index, Visitor& visitor) const;

private:
    void build();
    std::string_view intern(std::string text);

    std::string m_source;  // gumbo's tree points into it
    ParseArena m_arena;    // holds gumbo's tree
    GumboOutput* m_output = nullptr;
    std::vector<ElementRecord> m_elements;
    std::vector<Attribute> m_attributes;
    std::unordered_set<std::string> m_names;  // names gumbo has no static text for
};

inline const GumboVector& childNodes(const GumboNode* node) {
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

inline bool isElementNode(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

template <class Visitor>
void DocumentTree::walk(uint32_t index, Visitor& visitor) const {
    struct Frame {
        const GumboNode* node;
        uint32_t record;
        unsigned next;
    };
    std::vector<Frame> stack;
    uint32_t nextRecord = index;
    if (!visitor.enter(m_elements[nextRecord])) return;
    stack.push_back({m_elements[nextRecord].node, nextRecord, 0});
    ++nextRecord;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboVector& children = childNodes(top.node);
        if (top.next == children.length) {
            visitor.leave(m_elements[top.record]);
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
        if (!isElementNode(child)) {
            visitor.other(child);
            continue;
        }
        const uint32_t record = nextRecord++;
        if (visitor.enter(m_elements[record])) {
            stack.push_back({child, record, 0});
        } else {
            // Skipped subtrees still advance the document-order counter past their elements.
            nextRecord = m_elements[record].subtreeEnd;
        }
    }
}

}  // namespace detail
}  // namespace quenlo::script::html
