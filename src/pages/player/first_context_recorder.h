#pragma once

// Keeps the build context in which a player page's video picture was first shown, so that later
// steps of the player pages can use that context again. A build context is the widget the
// picture is shown in. One app-wide map holds the first context of every picture that is still
// there. UI thread.

#include "toolkit/value_notifier.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quenlo::pages::player {

// A context, or none (also once its widget has gone).
using BuildContext = QPointer<QWidget>;

class FirstContextRecorder {
public:
    // `owner` is the video picture that keys the map; `context` is its context notifier. Both
    // outlive the recorder.
    FirstContextRecorder(const QObject* owner, toolkit::ValueNotifier<BuildContext>& context);
    // Drops the owner's entry: a picture that has gone leaves nothing behind in the map.
    ~FirstContextRecorder();
    FirstContextRecorder(const FirstContextRecorder&) = delete;
    FirstContextRecorder& operator=(const FirstContextRecorder&) = delete;

    // One build in `current`: a notifier without a context takes `current` (its listeners are
    // told), and the map records `current` when it has no entry for the owner yet; a notifier
    // that holds a context is left as it is.
    void build(QWidget* current);
    // Sets the notifier back to the context the map holds for the owner (none without one).
    void restoreFirstContext();

    // The context the map holds for `owner`, or null.
    static QWidget* firstContextOf(const QObject* owner);

private:
    const QObject* m_owner;
    toolkit::ValueNotifier<BuildContext>& m_context;
};

}  // namespace quenlo::pages::player
