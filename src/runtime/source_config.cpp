#include "runtime/source_config.h"

namespace quenlo::runtime {

using base::Value;
using base::ValueMap;

SitePtr findSite(const SiteList& sites, const QString& key) {
    for (const SitePtr& s : sites)
        if (s->key == key) return s;
    return nullptr;
}

Value ThemeColorMaps::entry() const {
    ValueMap out;
    out.insert(QStringLiteral("light"), light);
    out.insert(QStringLiteral("dark"), dark);
    return out;
}

}  // namespace quenlo::runtime
