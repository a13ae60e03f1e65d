/*
 * Lets the user type or pick a configuration address, stores it and restarts the app on it. The
 * history is loaded once after construction; focus on the line opens the list, which
 * rebuildDropdown fills again after the load and after a removal. Typed and picked addresses meet
 * in apply, which starts the app over only when the history asks for it. The coroutines hold the
 * history by shared pointer and the widgets by QPointer, as the field can go while they wait.
 */
#include "app/shell/config_address_field.h"

#include "app/addresses.h"
#include "app/detached_task.h"
#include "app/shell/shell_navigation.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <vector>

namespace quenlo::app {

namespace {
constexpr int kDropdownMaxHeight = 200;
constexpr int kDropdownGap = 5;
}  // namespace

ConfigAddressField::ConfigAddressField(std::shared_ptr<runtime::ConfigAddressHistory> history,
                                       Decoration decoration, QWidget* parent)
    : QWidget(parent), m_history(std::move(history)), m_removeColor(decoration.removeColor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(decoration.label, this);
    label->setObjectName(QStringLiteral("fieldLabel"));
    column->addWidget(label);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("configAddress"));
    m_edit->setPlaceholderText(decoration.hint);
    // Room for one character past the longest address, so that a longer one is refused when it is
    // entered rather than cut to a different address.
    m_edit->setMaxLength(int(runtime::kMaxConfigAddressLength + 1));
    m_edit->setStyleSheet(QStringLiteral(
        "QLineEdit#configAddress { border: 1px solid black; border-radius: 4px; padding: 6px; }"));
    column->addWidget(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { applyAddress(m_edit->text()); });
    runDetached(loadHistory(QPointer<ConfigAddressField>(this)), QStringLiteral("address history"));
}

// The list lies on the window's overlay and is not a child of this field, so Qt does not delete it
// along with the field.
ConfigAddressField::~ConfigAddressField() {
    removeDropdown();
}

QCoro::Task<void> ConfigAddressField::loadHistory(QPointer<ConfigAddressField> field) {
    if (!field) co_return;
    // This copy of the shared pointer keeps the history alive across the co_await; the field is
    // tested again afterwards, since it may be gone by then.
    std::shared_ptr<runtime::ConfigAddressHistory> history = field->m_history;
    const QString current = co_await history->loadConfigAddressHistory();
    if (!field) co_return;
    field->m_current = current;
    field->m_edit->setText(maskedAddress(current));
    field->m_loaded = true;
    // A line focused early may already have a list built before the history was read, so it is
    // filled again here. With no list open this does nothing.
    field->rebuildDropdown();
}

bool ConfigAddressField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusIn) showDropdown();
    const bool inList = m_dropdown && watched->isWidgetType() &&
                        m_dropdown->isAncestorOf(static_cast<QWidget*>(watched));
    if (event->type() == QEvent::FocusOut && (watched == m_edit || inList)) {
        // The focus stays with the field while it moves between the line and the list (Tab);
        // anywhere else, the list goes. The application has its new focus widget by now.
        QWidget* now = QApplication::focusWidget();
        // The line counts as staying only when a list button lost the focus: a FocusOut of the
        // line itself, while the line is still the application's focus widget, closes the list.
        const bool staying =
            now != nullptr && m_dropdown &&
            ((now == m_edit && watched != m_edit) || m_dropdown->isAncestorOf(now));
        if (!staying && !m_rebuilding) removeDropdown();
    }
    if (inList && event->type() == QEvent::KeyPress) {
        // Return and Enter press the list's buttons, as Space does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                button->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigAddressField::showDropdown() {
    if (m_dropdown) return;  // one dropdown per field
    toolkit::OverlayHost* overlay = toolkit::OverlayHost::of(this);
    if (overlay == nullptr) return;
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("addressDropdown"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    m_dropdown = frame;
    rebuildDropdown();
    overlay->insertFollowing(frame, {m_edit, QPoint(0, m_edit->height() + kDropdownGap)});
    // The rebuild ran before the frame was in the line's window, where linkTabOrder does nothing,
    // so the order is linked once the frame is on the overlay.
    linkTabOrder();
}

void ConfigAddressField::removeDropdown() {
    if (!m_dropdown) return;
    QWidget* dropdown = m_dropdown;
    // Cleared before the removal, so a FocusOut raised while the list goes finds no dropdown and
    // cannot start a second removal.
    m_dropdown.clear();
    if (toolkit::OverlayHost* overlay = toolkit::OverlayHost::of(dropdown))
        overlay->remove(dropdown);
    else
        dropdown->deleteLater();
}

void ConfigAddressField::rebuildDropdown() {
    QWidget* frame = m_dropdown;
    if (frame == nullptr) return;
    // A keyboard user in the list keeps their place: the button of the same row and kind (the
    // row after a removed one) takes the focus in the new list.
    int focusedRow = -1;
    QString focusedKind;
    if (QWidget* focused = QApplication::focusWidget(); focused && frame->isAncestorOf(focused)) {
        focusedRow = focused->property("historyRow").toInt();
        focusedKind = focused->objectName();
        // The focus leaves the old button before that button is deleted. The flag tells
        // eventFilter not to close the list on the FocusOut this causes.
        m_rebuilding = true;
        m_edit->setFocus(Qt::OtherFocusReason);
        m_rebuilding = false;
    }
    // A widget holds one layout at a time, and deleting the layout does not delete the widgets it
    // placed, so the children are deleted apart from it.
    delete frame->layout();
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    const QStringList& addresses = m_history->addresses();
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    frame->setFixedWidth(m_edit->width());
    if (addresses.isEmpty()) {
        // An empty history shows nothing, not an empty frame.
        frame->setFixedHeight(0);
        frame->hide();
        return;
    }
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("addressList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 10, 0, 10);
    rows->setSpacing(0);
    const toolkit::IconGlyph removeGlyph = toolkit::iconFor(toolkit::IconRole::RemoveHistoryEntry);
    // The row number serves twice: linkTabOrder recognises the list's buttons by it, and the next
    // rebuild finds the focused row with it. The event filter brings the button's FocusOut and
    // Return to eventFilter.
    auto takeKeys = [this](QAbstractButton* button, int row) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setProperty("historyRow", row);
        button->installEventFilter(this);
    };
    std::vector<std::array<QAbstractButton*, 2>> buttons;  // per row: pick, remove
    for (const QString& address : addresses) {
        const int index = int(buttons.size());
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 4, 0);
        auto* pick = new QPushButton(shownAddress(address), row);
        pick->setObjectName(QStringLiteral("historyAddress"));
        pick->setFlat(true);
        pick->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 4px;"));
        // The address is copied into the lambda, since the history's list can change while the row
        // is shown.
        connect(pick, &QPushButton::clicked, this, [this, address] { selectAddress(address); });
        line->addWidget(pick, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("historyRemove"));
        remove->setAutoRaise(true);
        remove->setText(toolkit::glyphText(removeGlyph));
        remove->setFont(toolkit::glyphFont(removeGlyph, 18));
        if (m_removeColor.isValid())
            remove->setStyleSheet(
                QStringLiteral("color: %1;").arg(m_removeColor.name(QColor::HexArgb)));
        connect(remove, &QToolButton::clicked, this, [this, address] { removeAddress(address); });
        line->addWidget(remove);
        rows->addWidget(row);
        takeKeys(pick, index);
        takeKeys(remove, index);
        buttons.push_back({pick, remove});
    }
    scroll->setWidget(list);
    outer->addWidget(scroll);
    // A list 90 high makes a frame of 92; one of 260 stops at 200 and scrolls.
    frame->setFixedHeight(std::min(kDropdownMaxHeight, list->sizeHint().height() + 2));
    frame->show();
    linkTabOrder();
    if (focusedRow >= 0) {
        // In a list of three, removing the last (row 2) leaves two, and min(2, 1) puts the focus
        // on the new last row. The subtraction cannot wrap, as an empty history has returned
        // above.
        const auto& row = buttons[std::min(std::size_t(focusedRow), buttons.size() - 1)];
        row[focusedKind == QLatin1String("historyRemove") ? 1 : 0]->setFocus(Qt::TabFocusReason);
    }
}

void ConfigAddressField::linkTabOrder() {
    // Tab goes from the line through the list's buttons, row by row; the list lies on the
    // window's overlay, so this waits until the list is in the line's window.
    if (!m_dropdown || m_dropdown->window() != m_edit->window()) return;
    QWidget* previous = m_edit;
    // findChildren follows creation order, so the rows come from top to bottom and pick comes
    // before remove.
    for (QAbstractButton* button : m_dropdown->findChildren<QAbstractButton*>()) {
        if (!button->property("historyRow").isValid()) continue;
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

void ConfigAddressField::applyAddress(const QString& address) {
    // The line shows the stored address with its password masked: a mask left in place means
    // the stored password, also when the rest of the address was edited.
    const QString wanted = m_loaded ? unmaskedAddress(address, m_current) : address;
    QWidget* navigator = toolkit::Navigator::of(this);
    runDetached(apply(m_history, QPointer<ConfigAddressField>(this), navigator, wanted),
                QStringLiteral("configuration address"));
}

// The top route is popped before the address is stored, so the dialog closes even when no restart
// follows; applyAddress leaves the page as it is in that case.
void ConfigAddressField::selectAddress(const QString& address) {
    QPointer<QWidget> navigator = toolkit::Navigator::of(this);
    std::shared_ptr<runtime::ConfigAddressHistory> history = m_history;
    if (auto* nav = qobject_cast<toolkit::Navigator*>(navigator.data())) nav->pop();
    runDetached(apply(history, QPointer<ConfigAddressField>(this), navigator, address),
                QStringLiteral("configuration address"));
}

void ConfigAddressField::removeAddress(const QString& address) {
    QPointer<ConfigAddressField> field(this);
    std::shared_ptr<runtime::ConfigAddressHistory> history = m_history;
    // Captures nothing: the coroutine may still be suspended when this lambda object is gone, and
    // captures would go with it, while parameters live in the coroutine's own frame.
    auto remove = [](std::shared_ptr<runtime::ConfigAddressHistory> history,
                     QPointer<ConfigAddressField> field, QString address) -> QCoro::Task<void> {
        co_await history->removeConfigAddress(address);
        if (field) field->rebuildDropdown();
    };
    runDetached(remove(history, field, address), QStringLiteral("remove address"));
}

QCoro::Task<void> ConfigAddressField::apply(std::shared_ptr<runtime::ConfigAddressHistory> history,
                                            QPointer<ConfigAddressField> field,
                                            QPointer<QWidget> navigator, QString address) {
    const bool restart = co_await history->setConfigAddress(address);
    if (!restart) co_return;
    if (field) field->removeDropdown();
    // The navigator was looked up before the wait, so the restart goes ahead even if the field
    // went in the meantime.
    if (auto* nav = qobject_cast<toolkit::Navigator*>(navigator.data())) startOver(*nav);
}

}  // namespace quenlo::app
