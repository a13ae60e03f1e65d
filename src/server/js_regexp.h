#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quenlo::server {

// A regular expression with the syntax and meaning of JavaScript's (QuickJS's libregexp), without
// flags: case-sensitive, matched over UTF-16 code units. Compiled once; matching is const. Used
// on one thread at a time (the engine state it borrows belongs to the thread that made it).
class JsRegExp {
public:
    // Throws FormatError with the library's message when `source` is no valid expression.
    explicit JsRegExp(const QString& source);
    ~JsRegExp();
    JsRegExp(const JsRegExp&) = delete;
    JsRegExp& operator=(const JsRegExp&) = delete;

    // Capturing groups, not counting the whole match.
    int groupCount() const;

    // The first match in `subject`: the whole match at 0, then each group (none when it took no
    // part), or none when nothing matches.
    // Searching starts at code unit `start`.
    std::optional<std::vector<std::optional<QString>>> firstMatch(const QString& subject,
                                                                  qsizetype start = 0) const;
    // Where the last firstMatch() began and ended (whole match).
    struct Span {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    std::optional<Span> lastSpan() const { return m_lastSpan; }

    struct Engine;

private:
    std::shared_ptr<Engine> m_engine;
    unsigned char* m_bytecode = nullptr;
    mutable std::optional<Span> m_lastSpan;
};

}  // namespace quenlo::server
