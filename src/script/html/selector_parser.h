#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::script::html::detail {

// The compiled form of a selector list, read by the matcher in selector.cpp.

enum class AttributeOperator { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };
enum class Combinator { Descendant, Child, NextSibling, SubsequentSibling };
// :first-child and the like compile to the nth forms with a fixed pattern.
enum class PseudoClass {
    Not,
    NthChild,
    NthLastChild,
    NthOfType,
    NthLastOfType,
    OnlyChild,
    OnlyOfType,
    Empty,
    Root,
};

// a*n+b for some n >= 0, over 1-based positions.
struct NthPattern {
    int64_t a = 0;
    int64_t b = 0;
    bool matches(int64_t position) const;
};

struct ComplexSelector;

struct SimpleSelector {
    // Ordered by how cheaply they reject an element: the matcher checks a compound in this order.
    enum class Kind { Type, Id, Class, Attribute, Pseudo };
    Kind kind = Kind::Type;
    std::string name;       // type, id, class or attribute name, escapes resolved
    std::string lowerName;  // type and attribute names, for HTML elements
    AttributeOperator op = AttributeOperator::Exists;
    std::string value;
    bool ignoreCase = false;  // the attribute selector's " i" flag
    PseudoClass pseudo = PseudoClass::Root;
    NthPattern nth;
    std::vector<ComplexSelector> negated;  // :not() argument list
};

struct CompoundSelector {
    Combinator combinator = Combinator::Descendant;  // relation to the compound on its left
    std::vector<SimpleSelector> parts;               // empty: the universal selector alone
};

inline constexpr uint32_t kNoMemo = UINT32_MAX;

struct ComplexSelector {
    std::vector<CompoundSelector> compounds;  // left to right; matched from the right
    // For one inside :not() that has a combinator: its slot in the matcher's per-query memo of
    // answers per element. kNoMemo for the others, whose answer costs one compound check.
    uint32_t memoSlot = kNoMemo;
};

// Limits that keep matching and parsing within a small, fixed stack depth for any input.
inline constexpr int kMaxNesting = 16;
inline constexpr size_t kMaxCompounds = 64;

// Parses a selector list (CSS Selectors Level 3 with :not() taking a selector list). Throws
// SelectorError with the offset where the text stops being a selector.
class SelectorParser {
public:
    explicit SelectorParser(std::string_view text) : m_text(text) {}
    std::vector<ComplexSelector> parse();

private:
    std::vector<ComplexSelector> parseList(int depth);
    ComplexSelector parseComplex(int depth);
    bool parseCompound(CompoundSelector& compound, int depth);
    SimpleSelector parseAttribute();
    SimpleSelector parsePseudo(int depth);
    NthPattern parseNth();

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek(size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    bool skipWhitespace();
    bool startsIdentifier() const;
    bool startsName() const;
    bool validEscapeAt(size_t pos) const;
    std::string consumeName();
    std::string consumeIdentifier(const char* what);
    std::string consumeString();
    void consumeEscape(std::string& out);
    void expect(char c, const char* what);
    [[noreturn]] void fail(const std::string& reason) const;

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace quenlo::script::html::detail
