#include "runtime/settings_access.h"

#include "base/app_log.h"
#include "base/json.h"
#include "runtime/site_records.h"

#include <stdexcept>

namespace quenlo::runtime {

QStringList decodeStoredTextList(const QString& key, const QString& stored) {
    QStringList out;
    try {
        const base::Value list = base::parseJson(stored);
        if (!list.isList()) throw std::runtime_error("not a JSON array");
        for (const base::Value& v : list.toList()) out << textFormOf(v);
    } catch (const std::exception& e) {
        base::logError(QStringLiteral("setting \"%1\" ignored: %2").arg(key, e.what()));
        out.clear();
    }
    return out;
}

}  // namespace quenlo::runtime
