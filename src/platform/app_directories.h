#pragma once

#include <QString>

#include <stdexcept>

namespace quenlo::platform {

// The platform has no documents folder; what() is "Unable to get application documents
// directory".
class MissingDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's documents folder (QStandardPaths::DocumentsLocation), under which the app keeps its
// data folder, the script files root and the script storage folder. Throws MissingDirectoryError
// when the platform gives none or it is not an existing folder. Any thread.
QString appDocumentsDirectory();

}  // namespace quenlo::platform
