/*
 * Builds the rows of the settings page and stacks them into sections. A row lays out icon, title
 * and optional trailing view once, in its constructor; after that only the icon's tint changes,
 * renewed whenever a palette event arrives. A click and a direct call of tap run the same stored
 * action.
 */
#include "app/ui/settings_row.h"

#include "toolkit/css_color.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quenlo::app {

SettingsRow::SettingsRow(Fields fields, QWidget* parent)
    : QWidget(parent),
      m_icon(toolkit::makeGlyphLabel(fields.icon, kIconSize)),
      m_title(fields.titleView != nullptr ? fields.titleView : new QLabel(fields.title)),
      m_trailing(fields.trailing),
      m_onTap(fields.onTap ? std::move(fields.onTap) : [] {}) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addSpacing(kIconGap);
    // The title alone has a stretch, so it takes the spare width and pushes the trailing view to
    // the far edge.
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    if (m_trailing != nullptr) row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    setMinimumHeight(48);
    setCursor(Qt::PointingHandCursor);
    tintIcon();
}

// Read from the palette on each call and not stored, so it can't lag behind the theme.
QColor SettingsRow::iconColor() const {
    QColor color = palette().color(QPalette::Highlight);
    color.setAlphaF(0.7f);
    return color;
}

void SettingsRow::tintIcon() {
    // A style sheet rule, not a palette entry: the application's style sheet would restore the
    // label's old palette when it polishes the label again.
    QPalette palette = m_icon->palette();
    palette.setColor(QPalette::WindowText, iconColor());
    m_icon->setPalette(palette);
    m_icon->setStyleSheet(QStringLiteral("color: %1;").arg(toolkit::cssColor(iconColor())));
}

void SettingsRow::tap() {
    // Needs no check: the constructor puts in a function that does nothing when no action is
    // given, where calling an empty std::function would throw.
    m_onTap();
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the row that was pressed, even when the pointer has left it. Letting
    // go outside, say at y = 60 in a row 48 high, cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    QWidget::mouseReleaseEvent(event);
}

bool SettingsRow::event(QEvent* event) {
    // The tint changes only the label's palette and style sheet, so the events it causes go to the
    // label and don't come back here.
    const bool handled = QWidget::event(event);
    // The tint follows the theme: a new application palette arrives as either event.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        tintIcon();
    return handled;
}

SettingsSection::SettingsSection(std::vector<QWidget*> rows, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adding a row makes it a child of the inner widget, which deletes it; m_rows only keeps plain
    // pointers in the order given.
    for (QWidget* row : m_rows) column->addWidget(row);
    outer->addWidget(inner);
}

}  // namespace quenlo::app
