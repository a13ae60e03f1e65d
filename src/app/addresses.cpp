#include "app/addresses.h"

#include "app/app_errors.h"

namespace quenlo::app {

QString resolveLoopbackScriptUrl(const QString& address, std::optional<int> loopbackPort) {
    const QString origin = QStringLiteral("http://127.0.0.1:") +
                           (loopbackPort ? QString::number(*loopbackPort) : QStringLiteral("null"));
    if (!address.startsWith(QLatin1String("js2p:")) && !address.startsWith(origin)) return address;
    const qsizetype pieces = address.count(QLatin1Char('/')) + 1;
    QString out = address;
    out.replace(QLatin1String("js2p://_WEB_"), origin);
    if (pieces < 10) out += QStringLiteral("/.bin");
    return out;
}

QRegularExpression compileAdPattern(const QString& text) {
    QRegularExpression pattern(text);
    if (!pattern.isValid())
        throw FormatError(
            QStringLiteral("Invalid ad pattern \"%1\": %2").arg(text, pattern.errorString()));
    return pattern;
}

}  // namespace quenlo::app
