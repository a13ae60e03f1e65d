#pragma once

#include "toolkit/icon_font.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace quenlo::app {

// One row of the settings page: a leading icon glyph tinted with the primary colour at 70 %,
// the title (a view or a text), an optional trailing view and an action on tap (a row without
// one still takes taps and does nothing). No state of its own. UI thread.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title{};
        QWidget* titleView = nullptr;  // replaces the title text; taken over
        toolkit::IconGlyph icon{};
        std::function<void()> onTap{};
        QWidget* trailing = nullptr;  // taken over
    };
    explicit SettingsRow(Fields fields, QWidget* parent = nullptr);

    // The gap between the leading icon and the title, logical pixels.
    static constexpr int kIconGap = 10;
    static constexpr int kIconSize = 22;

    QLabel* iconLabel() const { return m_icon; }
    QColor iconColor() const;
    QWidget* titleView() const { return m_title; }
    QWidget* trailingView() const { return m_trailing; }
    // Runs the tap action, as a click on the row does.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void tintIcon();

    QLabel* m_icon;
    QWidget* m_title;
    QWidget* m_trailing;
    std::function<void()> m_onTap;
};

// Rows stacked into one block: a column aligned to the start edge holding an inner column whose
// rows are centred across.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(std::vector<QWidget*> rows, QWidget* parent = nullptr);
    const std::vector<QWidget*>& rows() const { return m_rows; }

private:
    std::vector<QWidget*> m_rows;
};

}  // namespace quenlo::app
