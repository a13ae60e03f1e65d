#include "platform/app_directories.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quenlo::platform {

QString appDocumentsDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A new account often has no documents folder yet (nothing made the desktop's user folders):
    // make it, as a file dialog would, instead of refusing to start.
    if (dir.isEmpty() || !QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        throw MissingDirectoryError("Unable to get application documents directory");
    return dir;
}

}  // namespace quenlo::platform
