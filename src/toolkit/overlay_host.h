#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace quenlo::toolkit {

// The target end of a layer link: a widget that overlay entries can follow.
struct LayerLink {
    QPointer<QWidget> target;
    // Where the entry's top-left sits relative to the target's top-left (below it: {0, height}).
    QPoint offset;
};

// Floating entries above all routes of the window it covers. An entry is a widget placed either at
// an absolute position in the host or following a layer link: it moves with its target whenever
// the target moves, resizes or is shown. The host itself takes no pointer events; its entries do.
// Owns the entries' widgets. UI thread.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    // Entries become children of `area` (the root view), raised above its other children.
    explicit OverlayHost(QWidget* area);

    QWidget* area() const { return m_area; }
    // Inserts `entry` at `position` (its size stays the entry's own or its sizeHint).
    void insert(QWidget* entry, QPoint position);
    void insertFollowing(QWidget* entry, LayerLink link);
    // Takes the entry out and deletes it later. Unknown entries are ignored.
    void remove(QWidget* entry);
    bool contains(const QWidget* entry) const;
    std::vector<QWidget*> entries() const;
    // Recomputes the places of following entries and raises every entry above the area's other
    // children (called after a route was pushed).
    void relayout();

    // The overlay host of the window `widget` is in, or null.
    static OverlayHost* of(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        bool follows = false;
        LayerLink link;
    };
    void place(Entry& entry);

    QWidget* m_area;
    std::vector<Entry> m_entries;
};

}  // namespace quenlo::toolkit
