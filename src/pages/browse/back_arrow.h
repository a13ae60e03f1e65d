#pragma once

// The back arrow that leads the app bar of a browse page on the desktop: a tap closes the page's
// route, as the back key does. UI worker.

class QToolButton;
class QWidget;

namespace quenlo::pages::browse {

// The arrow (object name "appBarBack"), a child of `parent`; a click pops the navigator that
// shows `page`, and does nothing when the page lies in none.
QToolButton* makeBackArrow(QWidget* page, QWidget* parent = nullptr);

}  // namespace quenlo::pages::browse
