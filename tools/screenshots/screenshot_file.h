#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// Writes what `widget` shows to <folder>/<name>.png and says so on the output (or on the error
// output when it could not).
bool saveScreenshot(QWidget& widget, const QDir& folder, const QString& name);
