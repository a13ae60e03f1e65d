#include "app/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quenlo::app {

QString appDocumentsDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw MissingDirectoryError("Unable to get application documents directory");
    return dir;
}

QString appDataDirectory() {
    return QDir::cleanPath(appDocumentsDirectory() + QStringLiteral("/.quenlo"));
}

QString recordsDatabasePath() {
    return appDataDirectory() + QStringLiteral("/open_app_db_v9.db");
}

}  // namespace quenlo::app
