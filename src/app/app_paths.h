#pragma once

#include "platform/app_directories.h"

#include <QString>

namespace quenlo::app {

// The documents folder is a platform service; the app's own paths below are built on it.
using platform::appDocumentsDirectory;
using platform::MissingDirectoryError;

// The data folder ".quenlo" under the documents folder (not created here).
QString appDataDirectory();

// The records database file "open_app_db_v9.db" in the data folder.
QString recordsDatabasePath();

}  // namespace quenlo::app
