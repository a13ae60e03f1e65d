#include "server/request_uri.h"

#include "server/server_error.h"

#include <QStringDecoder>
#include <QStringList>

namespace quenlo::server {

namespace {

bool isUnreserved(ushort c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
bool isSubDelim(ushort c) {
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}
bool isHex(ushort c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-encodes (as UTF-8) every character that may not stand in a path, query or fragment.
bool isAllowedIn(ushort c, bool isPath) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '%' || c == '/' ||
           (!isPath && c == '?');
}

QString normalizePart(QStringView part, bool isPath) {
    if (std::all_of(part.begin(), part.end(),
                    [isPath](QChar c) { return isAllowedIn(c.unicode(), isPath); }))
        return part.toString();
    QString out;
    out.reserve(part.size());
    for (QChar ch : part) {
        const ushort c = ch.unicode();
        const bool allowed = isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '%' ||
                             c == '/' || (!isPath && c == '?');
        if (allowed) {
            out += ch;
            continue;
        }
        for (const char b : QString(ch).toUtf8())
            out += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString removeDotSegments(const QString& path) {
    if (!path.startsWith(u'/') || !path.contains(u"/.")) return path;
    const QStringList in = path.split(u'/');
    QStringList out;
    for (qsizetype i = 1; i < in.size(); ++i) {
        const QString& seg = in[i];
        const bool last = i == in.size() - 1;
        if (seg == u".") {
            if (last) out << QString();
        } else if (seg == u"..") {
            if (!out.isEmpty()) out.removeLast();
            if (last) out << QString();
        } else {
            out << seg;
        }
    }
    return u'/' + out.join(u'/');
}

}  // namespace

RequestUri RequestUri::parse(const QString& text) {
    RequestUri uri;
    QStringView rest(text);
    const qsizetype colon = rest.indexOf(u':');
    const qsizetype firstDelim = [&] {
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (QStringView(u"/?#").contains(rest[i])) return i;
        return rest.size();
    }();
    if (colon > 0 && colon < firstDelim) {
        uri.scheme = rest.left(colon).toString().toLower();
        for (qsizetype i = 0; i < uri.scheme.size(); ++i) {
            const ushort c = uri.scheme[i].unicode();
            const bool ok = (c >= 'a' && c <= 'z') ||
                            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
            if (!ok) throw FormatError(QStringLiteral("Invalid scheme in \"%1\"").arg(text));
        }
        rest = rest.mid(colon + 1);
    }
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        qsizetype end = 0;
        while (end < rest.size() && !QStringView(u"/?#").contains(rest[end])) ++end;
        const QStringView authority = rest.left(end);
        for (QChar ch : authority) {
            const ushort c = ch.unicode();
            if (!(isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '[' ||
                  c == ']' || c == '%'))
                throw FormatError(
                    QStringLiteral("Invalid character in authority of \"%1\"").arg(text));
        }
        uri.authority = authority.toString();
        rest = rest.mid(end);
    }
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        uri.fragment = normalizePart(rest.mid(hash + 1), false);
        rest = rest.left(hash);
    }
    if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
        uri.query = normalizePart(rest.mid(q + 1), false);
        rest = rest.left(q);
    }
    uri.path = normalizePart(rest, true);
    if (!uri.scheme.isEmpty()) {
        if (uri.path.isEmpty() && uri.authority) uri.path = QStringLiteral("/");
        uri.path = removeDotSegments(uri.path);
    }
    return uri;
}

QString RequestUri::toString() const {
    QString out;
    if (!scheme.isEmpty()) out += scheme + u':';
    if (authority) out += QStringLiteral("//") + *authority;
    out += path;
    if (query) out += u'?' + *query;
    if (fragment) out += u'#' + *fragment;
    return out;
}

std::optional<QString> decodePercentUtf8(QStringView text, bool plusIsSpace, QString* error) {
    if (!text.contains(u'%') && !(plusIsSpace && text.contains(u'+'))) return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1].unicode()) ||
                !isHex(text[i + 2].unicode())) {
                if (error) *error = QStringLiteral("Invalid URL encoding at position %1").arg(i);
                return std::nullopt;
            }
            bytes += char(text.mid(i + 1, 2).toString().toInt(nullptr, 16));
            i += 2;
        } else if (plusIsSpace && c == u'+') {
            bytes += ' ';
        } else {
            bytes += QString(c).toUtf8();
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError()) {
        if (error) *error = QStringLiteral("Invalid UTF-8 byte in a percent-escape");
        return std::nullopt;
    }
    return out;
}

}  // namespace quenlo::server
