#pragma once

#include <QColor>
#include <QString>

namespace quenlo::toolkit {

// A colour as a style sheet value, alpha included: "rgba(r,g,b,a)".
inline QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

}  // namespace quenlo::toolkit
