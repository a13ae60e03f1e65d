/*
 * Builds a centred column of icon, message and optional buttons, all in the constructor; stretches
 * at both ends keep it in the middle. The parts are made without a parent and become children of
 * the view when a layout takes them, so the view deletes them, a supplied icon included.
 */
#include "app/ui/empty_state_view.h"

#include "toolkit/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quenlo::app {

EmptyStateView::EmptyStateView(Fields fields, QWidget* parent) : QWidget(parent) {
    // Checked in debug builds only. The loop below indexes the callbacks by label, so the two
    // lists must match in length.
    Q_ASSERT(fields.actionLabels.size() == fields.actionCallbacks.size());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    m_icon = fields.icon != nullptr
                 ? fields.icon
                 : toolkit::makeGlyphLabel({kDefaultIconCodePoint, toolkit::kRemixIconFamily},
                                           kDefaultIconSize);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(5);

    m_message = new QLabel(fields.message);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    if (fields.messageColor) {
        QPalette palette = m_message->palette();
        palette.setColor(QPalette::WindowText, *fields.messageColor);
        m_message->setPalette(palette);
    }
    column->addWidget(m_message, 0, Qt::AlignHCenter);

    if (!fields.actionLabels.empty()) {
        m_actionRow = new QWidget;
        auto* row = new QHBoxLayout(m_actionRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        for (size_t i = 0; i < fields.actionLabels.size(); ++i) {
            auto* button = new QPushButton(fields.actionLabels[i]);
            // Colours may be fewer than labels: with three labels and two colours the third button
            // keeps its default.
            if (fields.labelColors && i < fields.labelColors->size()) {
                QPalette palette = button->palette();
                palette.setColor(QPalette::ButtonText, (*fields.labelColors)[i]);
                button->setPalette(palette);
                // Some platform styles ignore the palette's button text colour, so a style sheet
                // sets it too.
                button->setStyleSheet(QStringLiteral("color: %1;")
                                          .arg((*fields.labelColors)[i].name(QColor::HexArgb)));
            }
            // The callback is copied into the handler because `fields` ends with the constructor.
            connect(button, &QPushButton::clicked, this,
                    [callback = fields.actionCallbacks[i]] { callback(); });
            row->addWidget(button, 0, Qt::AlignVCenter);
            m_buttons.push_back(button);
        }
        row->addStretch(1);
        column->addWidget(m_actionRow);
    }
    column->addStretch(1);
}

}  // namespace quenlo::app
