#pragma once

// The toolbar above a detail page's list of episodes or chapters, 40 high: the menu of the play
// sources (volumes) with the shown one's name, the order and width switches, and the menu of
// ranges of 50 entries to jump to. It keeps only the name shown on its source menu; every action
// goes back to its panel. UI worker; owned by its panel.

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QMenu;
class QToolButton;

namespace quenlo::pages::detail {

struct ChapterToolbarActions {
    std::function<void(const QString& volume)> chooseVolume;
    std::function<void(int index)> jumpTo;
    std::function<void()> toggleWide;
    std::function<void()> toggleSort;
};

// The names of named lists with their sizes, in order.
template <class Lists>
std::vector<std::pair<QString, int>> volumeSizes(const Lists& lists) {
    std::vector<std::pair<QString, int>> sizes;
    for (const auto& [name, list] : lists) sizes.emplace_back(name, int(list.size()));
    return sizes;
}

class ChapterToolbar : public QWidget {
    Q_OBJECT
public:
    // `volumes`: each volume's name and number of entries (the jump menu counts the volume shown
    // on the source menu).
    ChapterToolbar(QString shownVolume, std::vector<std::pair<QString, int>> volumes,
                   ChapterToolbarActions actions, QWidget* parent = nullptr);

    const QString& menuVolume() const { return m_menuVolume; }
    // Shows that volume on the source menu and remakes the jump menu for it.
    void showVolume(const QString& volume);

    QToolButton* sourceButton() const { return m_source; }
    QToolButton* orderButton() const { return m_order; }
    QToolButton* widthButton() const { return m_width; }
    QToolButton* jumpButton() const { return m_jump; }
    QMenu* sourceMenu() const { return m_sourceMenu; }
    QMenu* jumpMenu() const { return m_jumpMenu; }

private:
    void refresh();

    QString m_menuVolume;
    std::vector<std::pair<QString, int>> m_volumes;
    ChapterToolbarActions m_actions;
    QToolButton* m_source;
    QToolButton* m_order;
    QToolButton* m_width;
    QToolButton* m_jump;
    QMenu* m_sourceMenu;
    QMenu* m_jumpMenu;
};

}  // namespace quenlo::pages::detail
