#include "platform/app_directories.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace quenlo::platform {

QString appDocumentsDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw MissingDirectoryError("Unable to get application documents directory");
    return dir;
}

}  // namespace quenlo::platform
