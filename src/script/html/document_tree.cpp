#include "script/html/document_tree.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace quenlo::script::html::detail {
namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Appends an element name taken raw from the source as the tokenizer reads a tag name: ASCII
// upper case lowered, NUL and every invalid UTF-8 sequence (each maximal part of one, as the
// text decoder does) turned into U+FFFD, so names and text follow the same rules.
void appendTagName(std::string_view raw, std::string& out) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    size_t i = 0;
    while (i < raw.size()) {
        const auto lead = static_cast<unsigned char>(raw[i]);
        if (lead < 0x80) {
            if (lead == 0) {
                out += kReplacement;
            } else {
                out += asciiLower(static_cast<char>(lead));
            }
            ++i;
            continue;
        }
        // Continuation bytes after the lead, and the range the first of them must lie in (it
        // rules out overlong forms, surrogates and code points past U+10FFFF).
        int needed = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        size_t end = i + 1;
        for (int k = 0; k < needed && end < raw.size(); ++k, ++end) {
            const auto c = static_cast<unsigned char>(raw[end]);
            if (c < low || c > high) break;
            low = 0x80;
            high = 0xBF;
        }
        if (needed > 0 && end - i == static_cast<size_t>(needed) + 1) {
            out.append(raw.substr(i, end - i));
        } else {
            out += kReplacement;  // the byte that broke the sequence starts the next one
        }
        i = end;
    }
}

// A name seen among the element children of one open parent, for the of-type positions.
struct TypeSlot {
    const char* name;  // names are interned, so equal names share one pointer
    GumboNamespaceEnum ns;
    uint32_t count;
};

struct BuildFrame {
    const GumboNode* node;
    uint32_t record;  // kNoElement for the document
    unsigned next;
    uint32_t firstChild;
    uint32_t lastChild;
    uint32_t childCount;
    size_t slotsBegin;  // this frame's slots are [slotsBegin, end) while it is on top
};

}  // namespace

void* ParseArena::allocate(size_t size) {
    // gumbo's structures hold pointers, sizes and enums, nothing aligned wider.
    constexpr size_t kAlignment = 8;
    static_assert(alignof(void*) <= kAlignment && alignof(size_t) <= kAlignment);
    size = (std::max<size_t>(size, 1) + kAlignment - 1) & ~(kAlignment - 1);
#ifdef __SANITIZE_ADDRESS__
    // A block of its own for every request, so that AddressSanitizer still sees each bound.
    m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    return m_chunks.back().get();
#else
    if (size > m_left) {
        // A block larger than a chunk gets one of its own; the current chunk's rest stays in use.
        const size_t chunk = std::max(size, m_chunkSize);
        m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk));
        if (size >= m_chunkSize) return m_chunks.back().get();
        m_next = m_chunks.back().get();
        m_left = chunk;
        m_chunkSize = std::min(m_chunkSize * 2, kLargestChunk);
    }
    void* block = m_next;
    m_next += size;
    m_left -= size;
    return block;
#endif
}

void* ParseArena::allocateFor(void* arena, size_t size) {
    return static_cast<ParseArena*>(arena)->allocate(size);
}

DocumentTree::DocumentTree(std::string_view utf8) : m_source(utf8) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseArena::allocateFor;
    options.deallocator = &ParseArena::deallocateFor;
    options.userdata = &m_arena;
    // Nobody reads gumbo's error list, and every recorded error holds a copy of the stack of open
    // elements: a page nested 20000 deep would cost gigabytes.
    options.max_errors = 0;
    m_output = gumbo_parse_with_options(&options, m_source.data(), m_source.size());
    if (!m_output) throw std::bad_alloc();
    build();
}

// gumbo's tree lies wholly in the arena, which frees it.
DocumentTree::~DocumentTree() = default;

std::string_view DocumentTree::intern(std::string text) {
    return *m_names.insert(std::move(text)).first;
}

void DocumentTree::build() {
    std::vector<BuildFrame> stack;
    std::vector<TypeSlot> slots;
    stack.push_back({m_output->document, kNoElement, 0, kNoElement, kNoElement, 0, 0});

    const auto elementName = [this](const GumboNode* node) -> std::string_view {
        const GumboElement& e = node->v.element;
        GumboStringPiece original = e.original_tag;
        gumbo_tag_from_original_text(&original);
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG && original.length > 0) {
            if (const char* adjusted = gumbo_normalize_svg_tagname(&original)) return adjusted;
        }
        if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
        std::string name;
        appendTagName(std::string_view(original.data ? original.data : "", original.length), name);
        return intern(std::move(name));
    };
    const auto attributeName = [this](const GumboAttribute* a) -> std::string_view {
        switch (a->attr_namespace) {
            case GUMBO_ATTR_NAMESPACE_XLINK:
                return intern(std::string("xlink:") + a->name);
            case GUMBO_ATTR_NAMESPACE_XML:
                return intern(std::string("xml:") + a->name);
            case GUMBO_ATTR_NAMESPACE_XMLNS:
                return std::strcmp(a->name, "xmlns") == 0 ? std::string_view("xmlns")
                                                          : intern(std::string("xmlns:") + a->name);
            case GUMBO_ATTR_NAMESPACE_NONE:
                break;
        }
        return a->name;
    };

    while (!stack.empty()) {
        BuildFrame& top = stack.back();
        const GumboVector& children = childNodes(top.node);
        if (top.next == children.length) {
            for (uint32_t c = top.firstChild; c != kNoElement; c = m_elements[c].nextSibling) {
                ElementRecord& child = m_elements[c];
                child.siblingCount = top.childCount;
                child.typeCount = slots[child.typeCount].count;
            }
            if (top.record != kNoElement) m_elements[top.record].subtreeEnd = size();
            slots.resize(top.slotsBegin);
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(children.data[top.next++]);
        if (!isElementNode(node)) continue;

        const auto index = static_cast<uint32_t>(m_elements.size());
        ElementRecord record;
        record.node = node;
        record.name = elementName(node);
        record.ns = node->v.element.tag_namespace;
        record.parent = top.record;
        record.previousSibling = top.lastChild;
        if (top.lastChild != kNoElement) {
            m_elements[top.lastChild].nextSibling = index;
        } else {
            top.firstChild = index;
        }
        top.lastChild = index;
        record.childPosition = ++top.childCount;

        auto slot = std::find_if(
            slots.begin() + static_cast<std::ptrdiff_t>(top.slotsBegin), slots.end(),
            [&](const TypeSlot& s) { return s.name == record.name.data() && s.ns == record.ns; });
        if (slot == slots.end()) {
            slots.push_back({record.name.data(), record.ns, 0});
            slot = slots.end() - 1;
        }
        record.typePosition = ++slot->count;
        // The slot's index while the parent is open; the parent's close puts the final count.
        record.typeCount = static_cast<uint32_t>(slot - slots.begin());

        const GumboVector& attributes = node->v.element.attributes;
        record.attributesBegin = static_cast<uint32_t>(m_attributes.size());
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
            const Attribute attribute{attributeName(a), a->value};
            if (attribute.name == "id" && !record.hasId) {
                record.id = attribute.value;
                record.hasId = true;
            } else if (attribute.name == "class" && record.classes.data() == nullptr) {
                record.classes = attribute.value;
            }
            m_attributes.push_back(attribute);
        }
        record.attributesEnd = static_cast<uint32_t>(m_attributes.size());

        m_elements.push_back(record);
        // `top` is not used past this point: the push may move the frames.
        stack.push_back({node, index, 0, kNoElement, kNoElement, 0, slots.size()});
    }
    assert(!m_elements.empty() && m_elements[0].name == "html");
}

}  // namespace quenlo::script::html::detail
