#pragma once

#include <QString>

#include <stdexcept>

namespace quenlo::app {

// The platform has no documents folder; what() is "Unable to get application documents
// directory".
class MissingDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's documents folder (QStandardPaths::DocumentsLocation). Throws MissingDirectoryError
// when the platform gives none or it is not an existing folder. Any thread.
QString appDocumentsDirectory();

// The data folder ".quenlo" under the documents folder (not created here).
QString appDataDirectory();

// The records database file "open_app_db_v9.db" in the data folder.
QString recordsDatabasePath();

}  // namespace quenlo::app
