#pragma once

// Steps of the roads taken with the keyboard alone: Tab pressed through the X server until the
// focus lands where the road wants it, and the focus ring seen on the display.

#include "e2e/app_session.h"
#include "e2e/x_input.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace quenlo::e2e {

// The focus widget's type, object name and text; "nothing" when none has the focus.
QString focusName();

// Presses Tab on the display until the focus lands on a widget for which `reached` holds; at most
// `bound` presses. The names of the widgets the focus passed go into `path`.
template <class Reached>
bool tabUntil(XInput& x, Reached reached, QStringList& path, int bound = 40);

// Whether the display shows a ring of the widget's highlight colour along the middle of each of
// its four edges, just inside them. Waits, bounded, for it to be drawn.
testing::AssertionResult showsFocusRing(QWidget* widget);

template <class Reached>
bool tabUntil(XInput& x, Reached reached, QStringList& path, int bound) {
    for (int i = 0; i < bound; ++i) {
        if (!pressKeyOnDisplay(x, Qt::Key_Tab)) return false;
        path << focusName();
        if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && reached(focus))
            return true;
    }
    return false;
}

}  // namespace quenlo::e2e
