#pragma once

// The novel reader's settings sheet: a font-size slider (10 to 50 in steps of 4) above a row of
// the ten colour chips. Every change takes effect on the reader's look at once and is stored;
// there is no confirm or cancel. It lies over the reader's bottom edge on a clear backdrop that
// closes it when tapped. UI thread; a child of the reader page, which owns the look.

#include "pages/reader/data/reader_settings.h"

#include <QWidget>

#include <vector>

class QSlider;
class QToolButton;

namespace quenlo::pages::reader {

class ReaderSettingsSheet : public QWidget {
    Q_OBJECT
public:
    // `settings` null: the choices change the look only.
    ReaderSettingsSheet(ReaderLook& look, app::SettingsStore* settings, QWidget* page);

    QWidget* panel() const { return m_panel; }
    // Its values are font sizes.
    QSlider* fontSlider() const { return m_slider; }
    const std::vector<QToolButton*>& chips() const { return m_chips; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();
    // Where a slider action ends: a step goes to the next stop in its direction (from a size
    // between two stops too), a move or jump to the stop nearest to the position.
    double stopAfter(int action) const;

    ReaderLook& m_look;
    app::SettingsStore* m_settings;
    QWidget* m_panel;
    QSlider* m_slider;
    std::vector<QToolButton*> m_chips;
};

}  // namespace quenlo::pages::reader
