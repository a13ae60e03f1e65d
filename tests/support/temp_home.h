#pragma once

#include <QString>

namespace quenlo::test {

// Points HOME, the XDG folders and TMPDIR at a fresh folder made for this process, so that Qt's
// standard locations (documents, data, cache) never resolve into the real home folder. Call before
// the Qt application object exists. Returns the folder; it is removed at process exit.
QString isolateHome();

// The folder isolateHome() made.
QString isolatedHome();

}  // namespace quenlo::test
