#pragma once

#include "toolkit/marquee_text.h"

#include <QPointer>
#include <QWidget>

namespace quenlo::toolkit {

// One line of text centred in its box. Text that fits is drawn as it is. Text that does not fit
// scrolls as a MarqueeText while scrolling is on; otherwise it starts at the left edge and is cut
// at the right one, either clipped or faded out over the width of an ellipsis. The marquee
// takes frames only while it is shown, so a hidden line costs nothing. The text colour is the
// palette's window text. UI thread.
class OverflowLine : public QWidget {
    Q_OBJECT
public:
    enum class Cut { Clip, Fade };
    struct Settings {
        MarqueeText::Settings marquee{};
        Cut cut = Cut::Clip;
    };
    OverflowLine(const QString& text, FrameScheduler& frames, Settings settings,
                 QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    bool fits() const;
    // Whether text that does not fit scrolls.
    void setScrolling(bool on);
    void setCut(Cut cut);
    // The marquee shown now, or null (the text fits, or scrolling is off).
    MarqueeText* marquee() const { return m_marquee; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString m_text;
    FrameScheduler& m_frames;
    Settings m_settings;
    bool m_scrolling = false;
    QPointer<MarqueeText> m_marquee;
};

}  // namespace quenlo::toolkit
