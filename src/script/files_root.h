#pragma once

// The script files root: every path that a script names is resolved into the folder "quenlo_fs"
// under the files base (the documents folder that start-up hands the script host).

#include "script/beneath_dir.h"

#include <QString>

namespace quenlo::script {

// "<filesBase>/quenlo_fs".
QString filesRootFolder(const QString& filesBase);

// The absolute path of a script's file inside the files root, or "" for an unusable path (one
// that cleans to nothing, one holding NUL, one that would leave the root through a symbolic link,
// or an empty files base). Creates the root folder when it is missing.
//
// An absolute path is taken as it is only when, cleaned, it lies strictly below the root
// (compared by path component). Any other path is cleaned: ":" and blanks removed, "\" made "/",
// leading and trailing white space trimmed, ".." made "_"; then split at "/" with empty segments
// dropped and "." segments made "_", and joined under the root. So "../../x" gives
// "<root>/_/_/x", and nothing can name the files base, the root itself or anything above it.
// Every symbolic link on the way must resolve inside the root; a dangling link is refused. This
// is checked once, here: operations on the path must resolve it again beneath openFilesRoot, as
// links may change afterwards. Any thread.
QString filesRootPath(const QString& filesBase, const QString& path);

// The files root opened so that a path resolved by filesRootPath is resolved again beneath it at
// each use (see BeneathDir); creates the folder when it is missing. Not valid without a base.
BeneathDir openFilesRoot(const QString& filesBase);
// The part below the root of a path that filesRootPath gave.
QString belowFilesRoot(const QString& filesBase, const QString& resolvedPath);

// The files base of the calling worker: set by the script host's set-up request, "" before.
void setWorkerFilesBase(const QString& filesBase);
QString workerFilesBase();

}  // namespace quenlo::script
