#pragma once

#include "pages/player/video_player_session.h"

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace quenlo::pages::player {

// The opening and ending skip: for each part a label with its length as "MM:SS", and a minus
// button, a slider of 0 to 15 minutes by seconds and a plus button. The controls go through the
// session's skip steps; the rows follow the holder's opening and ending lengths, which the page's
// own event handler sets. UI thread; the session outlives it.
class SkipPanel : public QWidget {
public:
    explicit SkipPanel(VideoPlayerSession& session, QWidget* parent = nullptr);

    QToolButton* less(SkipPart part) const { return m_rows[int(part)].less; }
    QToolButton* more(SkipPart part) const { return m_rows[int(part)].more; }
    QSlider* slider(SkipPart part) const { return m_rows[int(part)].slider; }
    QLabel* value(SkipPart part) const { return m_rows[int(part)].value; }

private:
    struct Row {
        QLabel* value = nullptr;
        QSlider* slider = nullptr;
        QToolButton* less = nullptr;
        QToolButton* more = nullptr;
    };
    void addRow(SkipPart part, const QString& label, QVBoxLayout* layout);
    void refresh(SkipPart part);

    VideoPlayerSession& m_session;
    Row m_rows[2];
};

}  // namespace quenlo::pages::player
