/*
 * Keeps floating widgets above the other children of one area and moves those linked to a target.
 * Entries are reparented to the area and recorded in m_entries; the host filters the events of the
 * area and of link targets, and their moves, resizes, shows and hides run relayout(). That pass
 * drops entries whose widget is gone, places followers again and raises the rest in insertion
 * order. of() finds a host through a property set on its area.
 */
#include "toolkit/overlay_host.h"

#include <QEvent>

#include <algorithm>

namespace quenlo::toolkit {

namespace {
constexpr const char* kHostProperty = "quenlo_overlay_host";
}

OverlayHost::OverlayHost(QWidget* area) : QObject(area), m_area(area) {
    m_area->setProperty(kHostProperty, QVariant::fromValue<QObject*>(this));
    m_area->installEventFilter(this);
}

void OverlayHost::insert(QWidget* entry, QPoint position) {
    // setParent() hides the widget, so show() must come after it.
    entry->setParent(m_area);
    if (!entry->size().isValid() || entry->size().isEmpty()) entry->resize(entry->sizeHint());
    entry->move(position);
    entry->show();
    entry->raise();
    m_entries.push_back({entry, false, {}});
}

void OverlayHost::insertFollowing(QWidget* entry, LayerLink link) {
    entry->setParent(m_area);
    if (!entry->size().isValid() || entry->size().isEmpty()) entry->resize(entry->sizeHint());
    if (link.target) link.target->installEventFilter(this);
    m_entries.push_back({entry, true, link});
    place(m_entries.back());
    entry->show();
    entry->raise();
}

void OverlayHost::remove(QWidget* entry) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.widget == entry; });
    if (it == m_entries.end()) return;
    if (it->link.target) it->link.target->removeEventFilter(this);
    m_entries.erase(it);
    entry->hide();
    // Deletion waits for the event loop, so an entry can be removed from within its own event
    // handler.
    entry->deleteLater();
}

bool OverlayHost::contains(const QWidget* entry) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.widget == entry; });
}

std::vector<QWidget*> OverlayHost::entries() const {
    std::vector<QWidget*> out;
    for (const Entry& e : m_entries)
        if (e.widget) out.push_back(e.widget);
    return out;
}

void OverlayHost::relayout() {
    // Entries deleted elsewhere leave a null pointer; they go first because the loop calls raise()
    // without a check.
    std::erase_if(m_entries, [](const Entry& e) { return e.widget.isNull(); });
    for (Entry& e : m_entries) {
        if (e.follows) place(e);
        e.widget->raise();
    }
}

void OverlayHost::place(Entry& entry) {
    if (!entry.link.target || !entry.widget) return;
    // mapTo() needs the area to be an ancestor of the target. A target at (40, 100) with offset
    // (0, 30) puts the entry at (40, 130).
    const QPoint topLeft = entry.link.target->mapTo(m_area, QPoint(0, 0));
    entry.widget->move(topLeft + entry.link.offset);
    entry.widget->setVisible(entry.link.target->isVisible());
}

OverlayHost* OverlayHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant host = w->property(kHostProperty);
        if (host.isValid()) return qobject_cast<OverlayHost*>(host.value<QObject*>());
    }
    return nullptr;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            relayout();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenlo::toolkit
