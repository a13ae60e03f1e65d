#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quenlo::app {

// Shows `text` as a toast 30 logical pixels above the bottom centre of the window `context` is
// in, in the theme's inverse surface colours on a box rounded by 10; returns at once. Without a
// toast host above `context` it logs and shows nothing (null result).
QLabel* showToast(const QString& text, const QWidget* context);

}  // namespace quenlo::app
