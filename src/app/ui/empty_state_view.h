#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace quenlo::app {

// What a page shows in place of content that is missing or failed to load: an icon, a message
// and an optional row of buttons. Fields are fixed at creation. UI thread.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString message{};
        std::vector<QString> actionLabels{};
        // As many as labels; the n-th button runs the n-th callback.
        std::vector<std::function<void()>> actionCallbacks{};
        std::optional<std::vector<QColor>> labelColors{};
        QWidget* icon = nullptr;  // taken over; the default glyph when null
        std::optional<QColor> messageColor{};
    };
    explicit EmptyStateView(Fields fields, QWidget* parent = nullptr);

    // The default icon: glyph 0xED59 of the Remix Icon font at 50 pixels.
    static constexpr char32_t kDefaultIconCodePoint = 0xED59;
    static constexpr int kDefaultIconSize = 50;

    QWidget* iconView() const { return m_icon; }
    QLabel* messageLabel() const { return m_message; }
    const std::vector<QPushButton*>& buttons() const { return m_buttons; }
    // The row of buttons, or null when there are no labels.
    QWidget* actionRow() const { return m_actionRow; }

private:
    QWidget* m_icon;
    QLabel* m_message;
    QWidget* m_actionRow = nullptr;
    std::vector<QPushButton*> m_buttons;
};

}  // namespace quenlo::app
