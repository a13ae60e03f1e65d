#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::script::html {

class Element;
namespace detail {
class DocumentTree;
struct ComplexSelector;
}  // namespace detail

// A selector text that is not a selector we support (bad syntax, an unknown pseudo-class, a
// pseudo-element, or nesting beyond a fixed depth). what() says why and where; offset() is the
// byte offset into the selector text where it went wrong.
class SelectorError : public std::runtime_error {
public:
    SelectorError(const std::string& message, size_t offset)
        : std::runtime_error(message), m_offset(offset) {}
    size_t offset() const { return m_offset; }

private:
    size_t m_offset;
};

// A match stopped by the thread's interrupt poll (see MatchInterruptScope).
class SelectorInterrupted : public std::runtime_error {
public:
    SelectorInterrupted() : std::runtime_error("InternalError: interrupted in a selector match") {}
};

// While it lives, matches on this thread call poll(data) now and then (every few thousand
// compound checks) and stop with SelectorInterrupted once it answers true: the script runtime
// installs one that tells whether the engine's run limit has passed. Scopes nest; each restores
// the one before it, on the thread that made it.
class MatchInterruptScope {
public:
    MatchInterruptScope(bool (*poll)(void* data), void* data);
    ~MatchInterruptScope();
    MatchInterruptScope(const MatchInterruptScope&) = delete;
    MatchInterruptScope& operator=(const MatchInterruptScope&) = delete;

private:
    bool (*m_previousPoll)(void*);
    void* m_previousData;
};

// A compiled selector list: CSS Selectors Level 3 (type, universal, class, id, the attribute
// forms with quoted or unquoted values and the " i" flag, the four combinators, the structural
// pseudo-classes, :not() with a selector list, CSS escapes). Type selectors and attribute names
// match case-insensitively on HTML elements; ids, classes and attribute values match exactly
// unless " i" says otherwise. Class and id names may start with a digit (".2col", "#123").
// Matching runs right to left. Equal complex selectors of one list count once. Within one query
// the answer of each complex selector inside :not() is kept per element (equal ones share it), so
// nested negations never repeat a search: a query costs about (elements x ancestors x selector
// size) compound checks for any accepted selector, as a plain descendant selector does. What a
// query keeps is bounded (16 MiB); past that, answers are worked out afresh. Immutable once
// made: any thread may use one.
class Selector {
public:
    // Compiles the text, or takes it from a small cache of recently used texts kept per thread,
    // so a query repeated in a loop compiles once. Throws SelectorError.
    static std::shared_ptr<const Selector> compile(std::string_view text);

    // Compiles without the cache. Throws SelectorError.
    explicit Selector(std::string_view text);
    ~Selector();
    Selector(const Selector&) = delete;
    Selector& operator=(const Selector&) = delete;

    const std::string& text() const { return m_text; }

    // Whether the element matches, judged in its whole document (combinators may reach outside
    // any query scope, as the DOM's querySelectorAll does).
    bool matches(const Element& element) const;

    // The work one query did, for benchmarks and for tests of the matcher's bounds.
    struct Work {
        uint64_t compoundChecks = 0;  // compounds tried against an element
        uint64_t memoBytes = 0;       // the most memory a query's memo held
    };

    // Document-order indices of matching elements in [begin, end) of a tree, appended to out;
    // stops after the first one when firstOnly. Adds the work done to *work when given. Throws
    // SelectorInterrupted when the thread's interrupt poll says so.
    void select(const detail::DocumentTree& tree, uint32_t begin, uint32_t end, bool firstOnly,
                std::vector<uint32_t>& out, Work* work = nullptr) const;

private:
    std::string m_text;
    std::vector<detail::ComplexSelector> m_list;
    uint32_t m_memoSlots = 0;
};

}  // namespace quenlo::script::html
