/*
 * Shows a panel as a dialog over the page and closes it on a tap outside. open() hands the sheet
 * to the navigator, resizeEvent() places the frame that holds the panel, and dismiss() takes the
 * sheet off the route stack, with the route's result callback reporting the close.
 */
#include "pages/audio/audio_sheet.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quenlo::pages::audio {

namespace {

const QColor kSheetBarrier{0, 0, 0, 138};  // black at 54 %

}  // namespace

AudioSheet::AudioSheet(QWidget* panel) : m_frame(new QWidget(this)), m_panel(panel) {
    setObjectName(QStringLiteral("audioSheet"));
    m_frame->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout makes the frame the panel's parent, so the panel is deleted with the sheet.
    column->addWidget(m_panel);
}

AudioSheet* AudioSheet::open(toolkit::Navigator& navigator, QWidget* panel,
                             std::function<void()> closed) {
    auto* sheet = new AudioSheet(panel);
    navigator.pushDialog(sheet, kSheetBarrier, QStringLiteral("audioSheet"),
                         [closed = std::move(closed)](const std::any&) {
                             if (closed) closed();
                         });
    return sheet;
}

void AudioSheet::dismiss() {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return;
    const std::vector<toolkit::Route*> routes = navigator->routes();
    // Already gone (popped, its deletion pending): nothing else may be popped in its stead.
    if (std::none_of(routes.begin(), routes.end(),
                     [this](const toolkit::Route* route) { return route->content() == this; }))
        return;
    // popUntil stops with this sheet on top, so one more pop removes it.
    navigator->popUntil([this](const toolkit::Route& route) { return route.content() == this; });
    if (navigator->currentRoute() && navigator->currentRoute()->content() == this) navigator->pop();
}

QSize AudioSheet::sizeHint() const {
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
}

void AudioSheet::mousePressEvent(QMouseEvent* event) {
    if (!m_frame->geometry().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AudioSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In a 1000 by 800 window the frame is 600 by 560, placed at x 200 and y 240.
    const int width = std::min(this->width(), kMaxWidth);
    const int height = int(this->height() * kHeightShare);
    m_frame->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
}

}  // namespace quenlo::pages::audio
