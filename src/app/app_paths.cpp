/*
 * Joins fixed names onto the documents folder; the database path builds on the data folder.
 */
#include "app/app_paths.h"

#include <QDir>

namespace quenlo::app {

QString appDataDirectory() {
    return QDir::cleanPath(appDocumentsDirectory() + QStringLiteral("/.quenlo"));
}

QString recordsDatabasePath() {
    return appDataDirectory() + QStringLiteral("/open_app_db_v9.db");
}

}  // namespace quenlo::app
