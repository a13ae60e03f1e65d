/*
 * Turns selector text into the ComplexSelector lists the matcher reads, by recursive descent over
 * bytes with one shared cursor, m_pos. Control runs from parse() to parseList, parseComplex and
 * parseCompound, then to the attribute and pseudo-class parsers; :not() goes back into parseList
 * one level deeper. The helpers look at the character under the cursor and step past what they
 * accept, so each parser starts exactly where the last one stopped. Errors leave through fail(),
 * which throws SelectorError with the cursor as offset, so code that has read too far sets the
 * cursor back first.
 */
#include "script/html/selector_parser.h"

#include "script/html/selector.h"

#include <algorithm>

namespace quenlo::script::html::detail {
namespace {

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool isNewline(char c) {
    return c == '\n' || c == '\r' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Bytes from 0x80 up count as name characters, so UTF-8 names pass through byte by byte without
// decoding. The cast matters where char is signed: without it such bytes would be negative and
// fail the comparison.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) {
    return isNameStart(c) || isDigit(c) || c == '-';
}

// Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8 characters
// survive lowering intact.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), asciiLower);
    return text;
}

// Zero, surrogates and values above 0x10FFFF have no usable encoding here and become U+FFFD, so an
// escape can't put a NUL or malformed UTF-8 in a name. Example: 0xE9 takes the two-byte branch and
// gives 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One supported pseudo-class. The functional flag must agree with whether "(" follows the name,
// and nth only counts for entries without parentheses, since parsePseudo overwrites it or leaves
// it unread for the others.
struct PseudoEntry {
    std::string_view name;
    PseudoClass pseudo;
    bool functional;
    NthPattern nth;  // for the fixed forms
};

// Names must be lower case here, because parsePseudo lowers the name it read before comparing. The
// pattern {0, 1} means position 1 exactly, so first-child behaves as nth-child(1) and last-child
// as nth-last-child(1).
constexpr PseudoEntry kPseudoClasses[] = {
    {"not", PseudoClass::Not, true, {}},
    {"nth-child", PseudoClass::NthChild, true, {}},
    {"nth-last-child", PseudoClass::NthLastChild, true, {}},
    {"nth-of-type", PseudoClass::NthOfType, true, {}},
    {"nth-last-of-type", PseudoClass::NthLastOfType, true, {}},
    {"first-child", PseudoClass::NthChild, false, {0, 1}},
    {"last-child", PseudoClass::NthLastChild, false, {0, 1}},
    {"first-of-type", PseudoClass::NthOfType, false, {0, 1}},
    {"last-of-type", PseudoClass::NthLastOfType, false, {0, 1}},
    {"only-child", PseudoClass::OnlyChild, false, {}},
    {"only-of-type", PseudoClass::OnlyOfType, false, {}},
    {"empty", PseudoClass::Empty, false, {}},
    {"root", PseudoClass::Root, false, {}},
};

// Pseudo-elements that CSS 2 also allowed with a single colon.
constexpr std::string_view kLegacyPseudoElements[] = {"before", "after", "first-line",
                                                      "first-letter"};

// Large enough for any real pattern, small enough that a*n+b never overflows.
constexpr int64_t kNthLimit = int64_t{1} << 31;

}  // namespace

// Solves position = a*n + b for n: the quotient is n and must not be negative, the remainder must
// be zero. For -n+3, position 2 gives -1 / -1 = 1 and matches, while position 4 gives 1 / -1 = -1
// and does not. The a == 0 case must come first, or the division would be by zero. Both tests are
// needed: for 2n+1 at position 0, -1 / 2 truncates to 0 and only the remainder rejects it.
bool NthPattern::matches(int64_t position) const {
    if (a == 0) return position == b;
    const int64_t diff = position - b;
    return diff / a >= 0 && diff % a == 0;
}

// Good for one call per parser, since the cursor is never reset: after a success, a second call
// would report an empty selector.
std::vector<ComplexSelector> SelectorParser::parse() {
    skipWhitespace();
    if (atEnd()) fail("the selector is empty");
    auto list = parseList(0);
    // parseList stops at the first character it can't use, so leftovers such as the ")" in "a)"
    // are caught here.
    if (!atEnd()) fail(std::string("unexpected \"") + peek() + "\"");
    return list;
}

// Reads one or more selectors separated by commas. An empty item, as in "a," or ":not()", fails
// inside parseComplex, so a returned list is never empty. A closing ")" is left for the caller,
// and depth counts the :not() levels around this list.
std::vector<ComplexSelector> SelectorParser::parseList(int depth) {
    std::vector<ComplexSelector> list;
    for (;;) {
        skipWhitespace();
        list.push_back(parseComplex(depth));
        skipWhitespace();
        if (peek() != ',' || atEnd()) break;
        ++m_pos;
    }
    return list;
}

// Stores compounds left to right, each holding the combinator that ties it to the one before; the
// first keeps the default, which relates it to nothing. memoSlot is left at kNoMemo.
ComplexSelector SelectorParser::parseComplex(int depth) {
    ComplexSelector complex;
    CompoundSelector first;
    if (!parseCompound(first, depth)) fail("expected a selector");
    complex.compounds.push_back(std::move(first));
    for (;;) {
        // Whitespace is a combinator only if nothing else explains it. In "a b" it means
        // descendant, in "a > b" it just surrounds the ">", and in "a , b" or before ")" it ends
        // the selector, so the decision waits for the next character.
        const bool spaced = skipWhitespace();
        Combinator combinator = Combinator::Descendant;
        const char c = atEnd() ? '\0' : peek();
        if (c == '>' || c == '+' || c == '~') {
            combinator = c == '>'   ? Combinator::Child
                         : c == '+' ? Combinator::NextSibling
                                    : Combinator::SubsequentSibling;
            ++m_pos;
            skipWhitespace();
        } else if (!spaced || atEnd() || c == ',' || c == ')') {
            break;
        }
        CompoundSelector next;
        next.combinator = combinator;
        if (!parseCompound(next, depth)) fail("expected a selector after a combinator");
        complex.compounds.push_back(std::move(next));
        // Checked after the push, so 64 compounds pass and the 65th fails.
        if (complex.compounds.size() > kMaxCompounds) fail("too many compound selectors");
    }
    return complex;
}

// Returns whether any text was consumed, not whether parts were added: "*" adds no part, yet is a
// valid compound. False leaves the cursor in place and lets the caller choose the error message.
bool SelectorParser::parseCompound(CompoundSelector& compound, int depth) {
    const size_t start = m_pos;
    if (peek() == '*' && !atEnd()) {
        ++m_pos;
    } else if (startsIdentifier()) {
        SimpleSelector type;
        type.kind = SimpleSelector::Kind::Type;
        type.name = consumeIdentifier("a type name");
        type.lowerName = lowered(type.name);
        compound.parts.push_back(std::move(type));
    }
    if (peek() == '|' && !atEnd()) fail("namespace prefixes are not supported");
    for (;;) {
        if (atEnd()) break;
        const char c = peek();
        if (c == '#' || c == '.') {
            ++m_pos;
            if (!startsName()) fail(std::string("expected a name after \"") + c + "\"");
            SimpleSelector named;
            named.kind = c == '#' ? SimpleSelector::Kind::Id : SimpleSelector::Kind::Class;
            named.name = consumeName();
            compound.parts.push_back(std::move(named));
        } else if (c == '[') {
            compound.parts.push_back(parseAttribute());
        } else if (c == ':') {
            compound.parts.push_back(parsePseudo(depth));
        } else if (c == '*' || startsIdentifier()) {
            fail("a type selector must come first in a compound selector");
        } else {
            break;
        }
    }
    // Puts the parts in the order of Kind that the matcher relies on, so ".a#b" is stored as id,
    // then class. The sort is stable, so parts of the same kind keep their written order.
    std::stable_sort(
        compound.parts.begin(), compound.parts.end(),
        [](const SimpleSelector& a, const SimpleSelector& b) { return a.kind < b.kind; });
    return m_pos > start;
}

SimpleSelector SelectorParser::parseAttribute() {
    ++m_pos;  // '['
    skipWhitespace();
    SimpleSelector attribute;
    attribute.kind = SimpleSelector::Kind::Attribute;
    // These two characters can only begin a namespace prefix at this point, so they get a clearer
    // message than a missing name would.
    if (peek() == '|' || peek() == '*') fail("namespace prefixes are not supported");
    if (!startsIdentifier()) fail("expected an attribute name");
    attribute.name = consumeIdentifier("an attribute name");
    attribute.lowerName = lowered(attribute.name);
    skipWhitespace();
    if (atEnd()) fail("unterminated attribute selector");
    // A bare "[name]" keeps the default operator, Exists.
    if (peek() == ']') {
        ++m_pos;
        return attribute;
    }
    struct OperatorText {
        char first;
        AttributeOperator op;
    };
    static constexpr OperatorText kOperators[] = {
        {'~', AttributeOperator::Includes},  {'|', AttributeOperator::DashMatch},
        {'^', AttributeOperator::Prefix},    {'$', AttributeOperator::Suffix},
        {'*', AttributeOperator::Substring},
    };
    if (peek() == '=') {
        attribute.op = AttributeOperator::Equals;
        ++m_pos;
    } else {
        const auto found = std::find_if(std::begin(kOperators), std::end(kOperators),
                                        [&](const OperatorText& o) { return o.first == peek(); });
        // The two-character operators need "=" right after the first character. A "|" without it,
        // as in "[a|b]", is reported as a namespace prefix.
        if (found == std::end(kOperators) || peek(1) != '=') {
            if (peek() == '|') fail("namespace prefixes are not supported");
            fail("expected \"]\" or an attribute operator");
        }
        attribute.op = found->op;
        m_pos += 2;
    }
    skipWhitespace();
    if (peek() == '"' || peek() == '\'') {
        attribute.value = consumeString();
    } else if (startsIdentifier()) {
        attribute.value = consumeIdentifier("an attribute value");
    } else {
        fail("expected an attribute value");
    }
    const bool spaced = skipWhitespace();
    // A flag is read only after whitespace. With an unquoted value that space is also what ends
    // the value: "[a=b i]" has value "b" and a flag, "[a=bi]" has value "bi".
    if (spaced && startsIdentifier()) {
        const size_t flagAt = m_pos;
        const std::string flag = consumeIdentifier("a flag");
        if (flag != "i" && flag != "I") {
            // Back to the start of the flag, so the reported offset points at it rather than past
            // it.
            m_pos = flagAt;
            fail("unknown attribute selector flag \"" + flag + "\"");
        }
        attribute.ignoreCase = true;
        skipWhitespace();
    }
    expect(']', "\"]\" to end the attribute selector");
    return attribute;
}

SimpleSelector SelectorParser::parsePseudo(int depth) {
    ++m_pos;  // ':'
    if (peek() == ':' && !atEnd()) fail("pseudo-elements are not supported");
    if (!startsIdentifier()) fail("expected a pseudo-class name");
    const size_t nameAt = m_pos;
    const std::string name = lowered(consumeIdentifier("a pseudo-class name"));
    // The parenthesis must touch the name; with a space between them the name counts as the plain
    // form.
    const bool functional = peek() == '(' && !atEnd();
    // Tested before the table lookup so that ":before" is reported as a pseudo-element instead of
    // an unknown pseudo-class.
    if (std::find(std::begin(kLegacyPseudoElements), std::end(kLegacyPseudoElements), name) !=
        std::end(kLegacyPseudoElements)) {
        m_pos = nameAt;
        fail("pseudo-elements are not supported");
    }
    const auto entry = std::find_if(std::begin(kPseudoClasses), std::end(kPseudoClasses),
                                    [&](const PseudoEntry& e) { return e.name == name; });
    if (entry == std::end(kPseudoClasses) || entry->functional != functional) {
        m_pos = nameAt;
        fail("unsupported pseudo-class \":" + name + (functional ? "()" : "") + "\"");
    }
    SimpleSelector pseudo;
    pseudo.kind = SimpleSelector::Kind::Pseudo;
    pseudo.pseudo = entry->pseudo;
    pseudo.nth = entry->nth;
    if (!functional) return pseudo;
    ++m_pos;  // '('
    if (entry->pseudo == PseudoClass::Not) {
        // The top level has depth 0, so 16 nested :not() are accepted and the 17th is refused.
        // This bounds the recursion through parseList, and with it the stack used for any input.
        if (depth + 1 > kMaxNesting) fail(":not() is nested too deeply");
        skipWhitespace();
        pseudo.negated = parseList(depth + 1);
    } else {
        pseudo.nth = parseNth();
    }
    skipWhitespace();
    expect(')', "\")\"");
    return pseudo;
}

// Accepts "odd", "even", a plain integer or an+b, and leaves the closing ")" to parsePseudo. "odd"
// gives {2, 1}, "5" gives {0, 5}, "-n+3" gives {-1, 3} and "2n" gives {2, 0}.
NthPattern SelectorParser::parseNth() {
    skipWhitespace();
    const auto number = [this]() -> int64_t {
        if (!isDigit(peek()) || atEnd()) fail("expected a number");
        int64_t value = 0;
        while (!atEnd() && isDigit(peek())) {
            // Clamping at every digit keeps the next value * 10 well inside int64_t, however many
            // digits follow; 99999999999 ends up as 2147483648.
            value = std::min(kNthLimit, value * 10 + (peek() - '0'));
            ++m_pos;
        }
        return value;
    };
    if (startsIdentifier()) {
        const size_t wordAt = m_pos;
        const std::string word = lowered(consumeName());
        if (word == "odd") return {2, 1};
        if (word == "even") return {2, 0};
        // Patterns such as "n" and "-n+3" also look like identifiers, and consumeName may have
        // taken "n-1" whole, so the cursor goes back and the text is read again as an+b.
        m_pos = wordAt;
    }
    NthPattern nth;
    int64_t sign = 1;
    if (peek() == '+' || peek() == '-') {
        sign = peek() == '-' ? -1 : 1;
        ++m_pos;
    }
    const bool hasDigits = isDigit(peek()) && !atEnd();
    // A missing coefficient counts as 1, so "n" is 1n and "-n" is -1n. Without an "n" after it
    // there is no number at all, which the next check rejects.
    const int64_t leading = hasDigits ? number() : 1;
    if (peek() != 'n' && peek() != 'N') {
        if (!hasDigits) fail("expected an+b, odd or even");
        nth.b = sign * leading;
        return nth;
    }
    ++m_pos;  // 'n'
    nth.a = sign * leading;
    skipWhitespace();
    if (peek() == '+' || peek() == '-') {
        const int64_t bSign = peek() == '-' ? -1 : 1;
        ++m_pos;
        // Spaces may stand on either side of this sign, as in "2n + 1", but not after a leading
        // sign.
        skipWhitespace();
        nth.b = bSign * number();
    }
    return nth;
}

bool SelectorParser::skipWhitespace() {
    const size_t start = m_pos;
    while (!atEnd() && isWhitespace(peek())) ++m_pos;
    return m_pos > start;
}

// A backslash before a newline is no escape. One at the very end of the text is, and consumeEscape
// turns it into U+FFFD.
bool SelectorParser::validEscapeAt(size_t pos) const {
    return pos < m_text.size() && m_text[pos] == '\\' &&
           (pos + 1 >= m_text.size() || !isNewline(m_text[pos + 1]));
}

// Looks ahead without moving the cursor. A leading "-" needs another "-", a name start or an
// escape after it, so "-x" and "--x" qualify but "-5" does not; parseNth depends on that to read
// "-5" as a number.
bool SelectorParser::startsIdentifier() const {
    if (atEnd()) return false;
    size_t pos = m_pos;
    if (m_text[pos] == '-') {
        ++pos;
        if (pos >= m_text.size()) return false;
        if (m_text[pos] == '-' || isNameStart(m_text[pos])) return true;
        return validEscapeAt(pos);
    }
    return isNameStart(m_text[pos]) || validEscapeAt(pos);
}

// Looser than startsIdentifier, as a digit or a lone "-" is enough. parseCompound uses it after
// "#" and ".".
bool SelectorParser::startsName() const {
    return !atEnd() && (isNameChar(peek()) || validEscapeAt(m_pos));
}

// Returns an empty string if no name starts here, so callers check with startsName or
// startsIdentifier first.
std::string SelectorParser::consumeName() {
    std::string out;
    while (!atEnd()) {
        if (isNameChar(peek())) {
            out += m_text[m_pos++];
        } else if (validEscapeAt(m_pos)) {
            consumeEscape(out);
        } else {
            break;
        }
    }
    return out;
}

std::string SelectorParser::consumeIdentifier(const char* what) {
    if (!startsIdentifier()) fail(std::string("expected ") + what);
    return consumeName();
}

// Expects the cursor on the backslash. Up to six hex digits form a code point, and one whitespace
// after them is swallowed as a terminator: "\31 23" gives "123".
void SelectorParser::consumeEscape(std::string& out) {
    ++m_pos;  // backslash
    if (atEnd()) {
        appendUtf8(out, 0xFFFD);
        return;
    }
    if (!isHexDigit(peek())) {
        // Copying a single byte is enough even for a multi-byte character, because its remaining
        // bytes are ordinary name or string bytes that the caller's loop picks up next.
        out += m_text[m_pos++];
        return;
    }
    uint32_t cp = 0;
    for (int i = 0; i < 6 && !atEnd() && isHexDigit(peek()); ++i, ++m_pos) {
        const char c = peek();
        cp = cp * 16 + static_cast<uint32_t>(isDigit(c) ? c - '0' : asciiLower(c) - 'a' + 10);
    }
    // A CR LF pair counts as one whitespace, so both bytes go.
    if (peek() == '\r' && peek(1) == '\n' && m_pos + 1 < m_text.size()) {
        m_pos += 2;
    } else if (!atEnd() && isWhitespace(peek())) {
        ++m_pos;
    }
    appendUtf8(out, cp);
}

// Expects the cursor on the opening quote. The other kind of quote is plain text inside the
// string.
std::string SelectorParser::consumeString() {
    const char quote = m_text[m_pos++];
    std::string out;
    for (;;) {
        if (atEnd()) fail("unterminated string");
        const char c = peek();
        if (c == quote) {
            ++m_pos;
            return out;
        }
        if (isNewline(c)) fail("newline in a string");
        if (c != '\\') {
            out += c;
            ++m_pos;
        } else if (m_pos + 1 < m_text.size() && isNewline(m_text[m_pos + 1])) {
            // An escaped newline continues the string on the next line.
            m_pos += (m_text[m_pos + 1] == '\r' && peek(2) == '\n') ? 3 : 2;
        } else if (m_pos + 1 >= m_text.size()) {
            // A backslash as the last byte adds nothing; the next round then finds the end of the
            // text and reports an unterminated string.
            ++m_pos;
        } else {
            consumeEscape(out);
        }
    }
}

void SelectorParser::expect(char c, const char* what) {
    // peek() also gives '\0' past the end, so the end is tested separately, here and in similar
    // checks.
    if (atEnd() || peek() != c) fail(std::string("expected ") + what);
    ++m_pos;
}

// Quotes at most 200 bytes of the selector to keep messages short, while the offset still refers
// to the full text.
void SelectorParser::fail(const std::string& reason) const {
    constexpr size_t kShownLength = 200;
    std::string shown(m_text.substr(0, kShownLength));
    if (m_text.size() > kShownLength) shown += "...";
    throw SelectorError(
        "invalid selector \"" + shown + "\": " + reason + " at offset " + std::to_string(m_pos),
        m_pos);
}

}  // namespace quenlo::script::html::detail
