#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace quenlo::server {

// A parsed content-type: type, subtype and parameters. Type, subtype and parameter names are
// kept in lower case, so they compare without letter case; parameter values keep theirs.
class MediaType {
public:
    // Parses "type/subtype; name=value; name=\"quoted\"". Throws FormatError on anything else.
    static MediaType parse(QStringView text);

    const QString& type() const { return m_type; }
    const QString& subtype() const { return m_subtype; }
    // type "/" subtype, lower case.
    QString mimeType() const { return m_type + u'/' + m_subtype; }
    const std::vector<std::pair<QString, QString>>& parameters() const { return m_parameters; }
    // The value of a parameter (name without case), or a null text.
    QString parameter(QStringView name) const;
    // Sets a parameter, keeping its place when present.
    void setParameter(const QString& name, const QString& value);

    // type/subtype, then "; name=value" per parameter; values that are not HTTP tokens quoted.
    QString toString() const;

private:
    QString m_type;
    QString m_subtype;
    std::vector<std::pair<QString, QString>> m_parameters;
};

// Whether a charset name stands for UTF-8 ("utf-8" or "utf8", any letter case).
bool isUtf8CharsetName(QStringView name);

}  // namespace quenlo::server
