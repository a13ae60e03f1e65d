#include "app/addresses.h"

#include "app/app_errors.h"

namespace quenlo::app {

QRegularExpression compileAdPattern(const QString& text) {
    QRegularExpression pattern(text);
    if (!pattern.isValid())
        throw FormatError(
            QStringLiteral("Invalid ad pattern \"%1\": %2").arg(text, pattern.errorString()));
    return pattern;
}

}  // namespace quenlo::app
