#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace quenlo::player {

// The folder in which the app's assets lie inside its bundle.
inline constexpr char kAssetBundleFolder[] = "assets";

// The file path of an "asset://" address on this platform. Throws std::runtime_error with
// "Unable to load asset: <path>" when no file is there, or the unsupported-platform text.
QString resolveAssetPath(const QString& address);

// Android: the cached copy of an asset (by its path inside the package) in the app's files
// folder, copying it in a worker on first use. Throws when the native helper is missing.
QCoro::Task<QString> resolveAssetFilePath(const QString& assetPath);
// Android: copies an asset out of the package through the player helper library.
QString copyAssetToFilesDir(const QString& assetPath);
// Android: opens a content address as a file descriptor (cached per address).
int openContentDescriptor(const QString& address);

// Windows: the long-path form (backslashes, \\?\ prefix unless already \\-prefixed); elsewhere the
// path unchanged.
QString windowsLongPath(const QString& path);

// UTF-8 percent-encoding that keeps only A-Z a-z 0-9 - _ . ! ~ * ' ( ).
QString percentEncodeComponent(const QString& text);

}  // namespace quenlo::player
