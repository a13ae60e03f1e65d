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
// data folder, the script files root and the script storage folder; made when it does not exist
// yet. Throws MissingDirectoryError when the platform gives none or it cannot be made (something
// that is not a folder stands at its place). Any thread.
QString appDocumentsDirectory();

}  // namespace quenlo::platform
