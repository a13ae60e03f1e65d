#pragma once

#include "player/state_sink.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quenlo::pages::player {

// The shown subtitle text of the player's two subtitle lines: each trimmed, empty ones dropped,
// the rest joined by a line break.
QString subtitleText(const QStringList& lines);
// The text scale for a view: full size from 1920 by 1080 up, smaller on smaller views (the square
// root of the area's share of 1920 by 1080).
double subtitleScale(QSizeF viewSize);

// The subtitle lines over the picture, for players whose engine does not draw them itself: white
// text on a translucent black box at the bottom centre, scaled to the view. It follows the
// player's subtitle stream and takes no pointer events. UI thread; the stream must outlive it.
class SubtitleLayer : public QWidget {
public:
    static constexpr int kFontPixels = 32;
    static constexpr double kLineHeight = 1.4;
    static constexpr int kSidePadding = 16;
    static constexpr int kBottomPadding = 24;

    SubtitleLayer(const quenlo::player::StateStream<QStringList>& lines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    double textScale() const { return subtitleScale(QSizeF(size())); }
    // Where the text box lies in the layer; empty when there is no text.
    QRect textBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString m_text;
    quenlo::player::Subscription m_subscription;
};

}  // namespace quenlo::pages::player
