#include "server/media_type.h"

#include "platform/http_connection.h"
#include "server/header_map.h"
#include "server/server_error.h"

namespace quenlo::server {

namespace {

class Scanner {
public:
    explicit Scanner(QStringView text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    void skipSpace() {
        while (!atEnd() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t')) ++m_pos;
    }
    bool take(QChar c) {
        if (atEnd() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }
    QString token() {
        const qsizetype start = m_pos;
        while (!atEnd() && platform::isHttpTokenChar(m_text[m_pos])) ++m_pos;
        if (m_pos == start) fail(QStringLiteral("expected a token"));
        return m_text.mid(start, m_pos - start).toString();
    }
    QString quoted() {
        QString out;
        for (;;) {
            if (atEnd()) fail(QStringLiteral("unterminated quoted string"));
            const QChar c = m_text[m_pos++];
            if (c == u'"') return out;
            if (c == u'\\') {
                if (atEnd()) fail(QStringLiteral("unterminated quoted string"));
                out += m_text[m_pos++];
            } else {
                out += c;
            }
        }
    }
    [[noreturn]] void fail(const QString& what) const {
        throw FormatError(QStringLiteral("Invalid media type \"%1\": %2 at position %3")
                              .arg(m_text.toString(), what)
                              .arg(m_pos));
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

}  // namespace

MediaType MediaType::parse(QStringView text) {
    Scanner s(text);
    MediaType m;
    s.skipSpace();
    m.m_type = s.token().toLower();
    if (!s.take(u'/')) s.fail(QStringLiteral("expected \"/\""));
    m.m_subtype = s.token().toLower();
    s.skipSpace();
    while (s.take(u';')) {
        s.skipSpace();
        const QString name = s.token().toLower();
        if (!s.take(u'=')) s.fail(QStringLiteral("expected \"=\""));
        const QString value = s.take(u'"') ? s.quoted() : s.token();
        m.setParameter(name, value);
        s.skipSpace();
    }
    if (!s.atEnd()) s.fail(QStringLiteral("unexpected character"));
    return m;
}

QString MediaType::parameter(QStringView name) const {
    for (const auto& [n, v] : m_parameters)
        if (equalsIgnoreAsciiCase(n, name)) return v;
    return {};
}

void MediaType::setParameter(const QString& name, const QString& value) {
    for (auto& [n, v] : m_parameters)
        if (equalsIgnoreAsciiCase(n, name)) {
            v = value;
            return;
        }
    m_parameters.emplace_back(name.toLower(), value);
}

QString MediaType::toString() const {
    QString out = mimeType();
    for (const auto& [name, value] : m_parameters) {
        out += QStringLiteral("; ") + name + u'=';
        if (!value.isEmpty() &&
            std::all_of(value.begin(), value.end(), platform::isHttpTokenChar)) {
            out += value;
        } else {
            QString escaped = value;
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            out += u'"' + escaped + u'"';
        }
    }
    return out;
}

bool isUtf8CharsetName(QStringView name) {
    return equalsIgnoreAsciiCase(name, u"utf-8") || equalsIgnoreAsciiCase(name, u"utf8");
}

}  // namespace quenlo::server
