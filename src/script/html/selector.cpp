#include "script/html/selector.h"

#include "script/html/document_tree.h"
#include "script/html/element.h"
#include "script/html/selector_parser.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace quenlo::script::html {
namespace {

using detail::AttributeOperator;
using detail::Combinator;
using detail::ComplexSelector;
using detail::CompoundSelector;
using detail::DocumentTree;
using detail::ElementRecord;
using detail::kNoElement;
using detail::PseudoClass;
using detail::SimpleSelector;

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool sameText(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    if (!ignoreCase) return a == b;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

size_t findText(std::string_view haystack, std::string_view needle, bool ignoreCase) {
    if (!ignoreCase) return haystack.find(needle);
    if (needle.size() > haystack.size()) return std::string_view::npos;
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (sameText(haystack.substr(i, needle.size()), needle, true)) return i;
    }
    return std::string_view::npos;
}

// Whether a whitespace-separated list holds the word.
bool listHolds(std::string_view list, std::string_view word, bool ignoreCase) {
    size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && isWhitespace(list[pos])) ++pos;
        size_t end = pos;
        while (end < list.size() && !isWhitespace(list[end])) ++end;
        if (end > pos && sameText(list.substr(pos, end - pos), word, ignoreCase)) return true;
        pos = end;
    }
    return false;
}

bool attributeValueMatches(const SimpleSelector& s, std::string_view value) {
    const std::string_view wanted = s.value;
    const bool ic = s.ignoreCase;
    switch (s.op) {
        case AttributeOperator::Exists:
            return true;
        case AttributeOperator::Equals:
            return sameText(value, wanted, ic);
        case AttributeOperator::Includes:
            // A wanted word that is empty or holds whitespace is never one word of a list.
            if (wanted.empty() ||
                std::find_if(wanted.begin(), wanted.end(), isWhitespace) != wanted.end()) {
                return false;
            }
            return listHolds(value, wanted, ic);
        case AttributeOperator::DashMatch:
            return sameText(value, wanted, ic) ||
                   (value.size() > wanted.size() && value[wanted.size()] == '-' &&
                    sameText(value.substr(0, wanted.size()), wanted, ic));
        case AttributeOperator::Prefix:
            return !wanted.empty() && value.size() >= wanted.size() &&
                   sameText(value.substr(0, wanted.size()), wanted, ic);
        case AttributeOperator::Suffix:
            return !wanted.empty() && value.size() >= wanted.size() &&
                   sameText(value.substr(value.size() - wanted.size()), wanted, ic);
        case AttributeOperator::Substring:
            return !wanted.empty() && findText(value, wanted, ic) != std::string_view::npos;
    }
    return false;
}

bool isEmptyElement(const ElementRecord& e) {
    const GumboVector& children = e.node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        switch (child->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                return false;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                if (child->v.text.text[0] != '\0') return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// The poll of the thread's MatchInterruptScope, if one lives.
struct InterruptPoll {
    bool (*poll)(void*) = nullptr;
    void* data = nullptr;
};
thread_local InterruptPoll t_interrupt;

// The outcomes of matching a compound and what lies left of it, so that a failed match can
// stop the search of the combinators to its right early (no exponential backtracking).
enum class Match { Matches, FailsLocally, FailsAllSiblings, FailsCompletely };

// Matches for one query. Without the memo a :not() holding a combinator would search the
// ancestors again from every element that asks about it, and each nested level would multiply
// the work by the tree's depth. The memo holds one byte per (element, slot) pair, made when it is
// first asked; slots past a budget of pairs get none and are matched afresh, so a query never
// holds more than kMemoBudget bytes of answers.
class Matcher {
public:
    Matcher(const DocumentTree& tree, uint32_t memoSlots)
        : m_tree(tree),
          m_memoSlots(
              std::min<uint64_t>(memoSlots, kMemoBudget / std::max<uint32_t>(tree.size(), 1))) {}

    bool matchesList(const std::vector<ComplexSelector>& list, uint32_t index) {
        for (const ComplexSelector& complex : list) {
            if (matchesComplex(complex, index)) return true;
        }
        return false;
    }

    uint64_t compoundChecks() const { return m_compoundChecks; }
    uint64_t memoBytes() const { return m_memo.size(); }

private:
    static constexpr uint64_t kMemoBudget = uint64_t{16} << 20;
    static constexpr uint64_t kInterruptEvery = 1 << 14;  // compound checks between polls
    enum : uint8_t { kUnknown = 0, kNo = 1, kYes = 2 };

    bool matchesComplex(const ComplexSelector& complex, uint32_t index) {
        if (complex.memoSlot >= m_memoSlots) {
            return matchFrom(complex, complex.compounds.size() - 1, index) == Match::Matches;
        }
        // Made at the first question; an element's slots lie side by side, as a list asks them.
        if (m_memo.empty()) m_memo.resize(size_t{m_tree.size()} * m_memoSlots, kUnknown);
        const size_t at = size_t{index} * m_memoSlots + complex.memoSlot;
        if (m_memo[at] != kUnknown) return m_memo[at] == kYes;
        const bool answer =
            matchFrom(complex, complex.compounds.size() - 1, index) == Match::Matches;
        m_memo[at] = answer ? kYes : kNo;
        return answer;
    }

    Match matchFrom(const ComplexSelector& complex, size_t k, uint32_t index) {
        const CompoundSelector& compound = complex.compounds[k];
        if (!matchesCompound(compound, index)) return Match::FailsLocally;
        if (k == 0) return Match::Matches;
        const ElementRecord& e = m_tree.element(index);
        switch (compound.combinator) {
            case Combinator::Descendant:
                for (uint32_t a = e.parent; a != kNoElement; a = m_tree.element(a).parent) {
                    const Match m = matchFrom(complex, k - 1, a);
                    if (m == Match::Matches || m == Match::FailsCompletely) return m;
                }
                return Match::FailsCompletely;
            case Combinator::Child:
                if (e.parent == kNoElement) return Match::FailsCompletely;
                return matchFrom(complex, k - 1, e.parent);
            case Combinator::NextSibling:
                if (e.previousSibling == kNoElement) return Match::FailsAllSiblings;
                return matchFrom(complex, k - 1, e.previousSibling);
            case Combinator::SubsequentSibling:
                for (uint32_t s = e.previousSibling; s != kNoElement;
                     s = m_tree.element(s).previousSibling) {
                    const Match m = matchFrom(complex, k - 1, s);
                    if (m != Match::FailsLocally) return m;
                }
                return Match::FailsAllSiblings;
        }
        return Match::FailsCompletely;
    }

    bool matchesCompound(const CompoundSelector& compound, uint32_t index) {
        if (++m_compoundChecks % kInterruptEvery == 0 && t_interrupt.poll &&
            t_interrupt.poll(t_interrupt.data)) {
            throw SelectorInterrupted();
        }
        const ElementRecord& e = m_tree.element(index);
        for (const SimpleSelector& s : compound.parts) {
            if (!matchesSimple(s, e, index)) return false;
        }
        return true;
    }

    bool matchesSimple(const SimpleSelector& s, const ElementRecord& e, uint32_t index) {
        switch (s.kind) {
            case SimpleSelector::Kind::Type:
                return e.name == (e.isHtml() ? s.lowerName : s.name);
            case SimpleSelector::Kind::Id:
                return e.hasId && e.id == s.name;
            case SimpleSelector::Kind::Class:
                return listHolds(e.classes, s.name, false);
            case SimpleSelector::Kind::Attribute: {
                const std::string_view name = e.isHtml() ? s.lowerName : s.name;
                for (auto* a = m_tree.attributesBegin(e); a != m_tree.attributesEnd(e); ++a) {
                    if (a->name == name) return attributeValueMatches(s, a->value);
                }
                return false;
            }
            case SimpleSelector::Kind::Pseudo:
                return matchesPseudo(s, e, index);
        }
        return false;
    }

    bool matchesPseudo(const SimpleSelector& s, const ElementRecord& e, uint32_t index) {
        switch (s.pseudo) {
            case PseudoClass::Not:
                return !matchesList(s.negated, index);
            case PseudoClass::NthChild:
                return s.nth.matches(e.childPosition);
            case PseudoClass::NthLastChild:
                return s.nth.matches(int64_t{e.siblingCount} - e.childPosition + 1);
            case PseudoClass::NthOfType:
                return s.nth.matches(e.typePosition);
            case PseudoClass::NthLastOfType:
                return s.nth.matches(int64_t{e.typeCount} - e.typePosition + 1);
            case PseudoClass::OnlyChild:
                return e.siblingCount == 1;
            case PseudoClass::OnlyOfType:
                return e.typeCount == 1;
            case PseudoClass::Empty:
                return isEmptyElement(e);
            case PseudoClass::Root:
                return index == 0;
        }
        return false;
    }

    const DocumentTree& m_tree;
    const uint32_t m_memoSlots;   // slots below this have a memo
    std::vector<uint8_t> m_memo;  // per element and slot: kUnknown, kNo or kYes
    uint64_t m_compoundChecks = 0;
};

// The structure of a complex selector as text: equal texts match the same elements.
void appendKey(const std::vector<ComplexSelector>& list, std::string& out);
void appendText(const std::string& text, std::string& out) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}
void appendKey(const ComplexSelector& complex, std::string& out) {
    for (const CompoundSelector& compound : complex.compounds) {
        out += static_cast<char>('0' + static_cast<int>(compound.combinator));
        for (const SimpleSelector& simple : compound.parts) {
            out += static_cast<char>('a' + static_cast<int>(simple.kind));
            appendText(simple.name, out);
            out += static_cast<char>('a' + static_cast<int>(simple.op));
            appendText(simple.value, out);
            out += simple.ignoreCase ? 'i' : 's';
            out += static_cast<char>('a' + static_cast<int>(simple.pseudo));
            out += std::to_string(simple.nth.a) + ',' + std::to_string(simple.nth.b) + ',';
            appendKey(simple.negated, out);
        }
        out += ';';
    }
}
void appendKey(const std::vector<ComplexSelector>& list, std::string& out) {
    out += '(';
    for (const ComplexSelector& complex : list) {
        appendKey(complex, out);
        out += '|';
    }
    out += ')';
}
std::string keyOf(const ComplexSelector& complex) {
    std::string key;
    appendKey(complex, key);
    return key;
}

// Drops the later copies of equal complex selectors from every list (a list matches when any
// entry does), and gives every complex selector inside :not() that has a combinator a memo slot,
// one slot for all that are equal.
void assignMemoSlots(std::vector<ComplexSelector>& list, bool negated,
                     std::unordered_map<std::string, uint32_t>& slots) {
    std::unordered_set<std::string> seen;
    std::vector<ComplexSelector> kept;
    kept.reserve(list.size());
    for (ComplexSelector& complex : list) {
        std::string key = keyOf(complex);
        if (!seen.insert(key).second) continue;
        for (CompoundSelector& compound : complex.compounds) {
            for (SimpleSelector& simple : compound.parts) {
                if (simple.kind == SimpleSelector::Kind::Pseudo &&
                    simple.pseudo == PseudoClass::Not) {
                    assignMemoSlots(simple.negated, true, slots);
                }
            }
        }
        if (negated && complex.compounds.size() > 1) {
            complex.memoSlot =
                slots.emplace(std::move(key), static_cast<uint32_t>(slots.size())).first->second;
        }
        kept.push_back(std::move(complex));
    }
    list = std::move(kept);
}

// Recently compiled selectors of this thread. Entries are shared, so evicting one never
// invalidates a selector in use.
class SelectorCache {
public:
    std::shared_ptr<const Selector> get(std::string_view text) {
        ++m_clock;
        if (auto found = m_entries.find(text); found != m_entries.end()) {
            found->second.lastUse = m_clock;
            return found->second.selector;
        }
        auto selector = std::make_shared<const Selector>(text);
        if (m_entries.size() >= kCapacity) evictOldest();
        m_entries.emplace(std::string(text), Entry{selector, m_clock});
        return selector;
    }

private:
    static constexpr size_t kCapacity = 64;
    struct Entry {
        std::shared_ptr<const Selector> selector;
        uint64_t lastUse;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    void evictOldest() {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        m_entries.erase(oldest);
    }

    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> m_entries;
    uint64_t m_clock = 0;
};

}  // namespace

MatchInterruptScope::MatchInterruptScope(bool (*poll)(void* data), void* data)
    : m_previousPoll(t_interrupt.poll), m_previousData(t_interrupt.data) {
    t_interrupt = {poll, data};
}

MatchInterruptScope::~MatchInterruptScope() {
    t_interrupt = {m_previousPoll, m_previousData};
}

std::shared_ptr<const Selector> Selector::compile(std::string_view text) {
    thread_local SelectorCache cache;
    return cache.get(text);
}

Selector::Selector(std::string_view text)
    : m_text(text), m_list(detail::SelectorParser(text).parse()) {
    std::unordered_map<std::string, uint32_t> slots;
    assignMemoSlots(m_list, false, slots);
    m_memoSlots = static_cast<uint32_t>(slots.size());
}

Selector::~Selector() = default;

bool Selector::matches(const Element& element) const {
    return Matcher(element.tree(), m_memoSlots).matchesList(m_list, element.index());
}

void Selector::select(const DocumentTree& tree, uint32_t begin, uint32_t end, bool firstOnly,
                      std::vector<uint32_t>& out, Work* work) const {
    Matcher matcher(tree, m_memoSlots);
    for (uint32_t i = begin; i < end; ++i) {
        if (!matcher.matchesList(m_list, i)) continue;
        out.push_back(i);
        if (firstOnly) break;
    }
    if (work) {
        work->compoundChecks += matcher.compoundChecks();
        work->memoBytes = std::max(work->memoBytes, matcher.memoBytes());
    }
}

}  // namespace quenlo::script::html
