/*
 * Answers what scripts ask of the desktop UI: dialogs, toasts, asset files, UI texts and calls to
 * sites. Each dialog is opened without blocking, and its coroutine then waits on a promise that
 * the dialog's end resolves, so the UI thread keeps handling events meanwhile. Both `alertX`
 * popups come from one helper that resolves the promise when the popup is destroyed, so a button
 * only has to close the popup to end the wait. The window is held weakly and may vanish at any
 * time; site requests go through the callbacks given to setAlertSites.
 */
#include "app/ui/desktop_script_ui_sink.h"

#include "app/detached_task.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "base/value_future.h"
#include "platform/address_launcher.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <memory>

namespace quenlo::app {
namespace {

// A modal popup over the window that deletes itself once closed; `closed` is resolved then.
QDialog* openPopup(QWidget* window, const std::optional<QString>& title,
                   base::ValuePromise closed) {
    auto* popup = new QDialog(window);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(popup);
    if (title) {
        auto* heading = new QLabel(*title, popup);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        layout->addWidget(heading);
    }
    // Resolving on destruction covers a button, Escape and the window being deleted with its
    // children alike. The lambda holds only its own copy of the promise, because the dialog part
    // of the object is already gone when `destroyed` is emitted.
    QObject::connect(popup, &QObject::destroyed, [closed] { closed.resolve(base::Value()); });
    return popup;
}

// Parameters are taken by value, so the coroutine keeps its own copies once the popup and the
// handler that started it are gone. The popup stays open while the action runs; the weak pointer
// is tested afterwards because the user may have closed the popup meanwhile.
QCoro::Task<void> pressAction(QPointer<QDialog> popup, script::ScriptAlertDialog dialog,
                              int index) {
    co_await dialog.onAction(index);
    if (popup) popup->close();
}

// Closes the popup only when onLink yields true; otherwise it stays open for further clicks.
QCoro::Task<void> followLink(QPointer<QDialog> popup, script::ScriptAlertDialog dialog,
                             QString target) {
    const bool dismiss = co_await dialog.onLink(std::move(target));
    if (dismiss && popup) popup->close();
}

}  // namespace

DesktopScriptUiSink::DesktopScriptUiSink(QString assetsFolder, QWidget* window)
    : m_assetsFolder(std::move(assetsFolder)), m_window(window) {}

QCoro::Task<bool> DesktopScriptUiSink::confirmOpenAddress(QUrl address) {
    auto* box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Question);
    box->setText(address.toDisplayString());
    QPushButton* confirm = box->addButton(lookupUiText(QStringLiteral("确认"), "confirm", {}),
                                          QMessageBox::AcceptRole);
    box->addButton(lookupUiText(QStringLiteral("取消"), "cancel", {}), QMessageBox::RejectRole);
    // Answered once, when the dialog finishes (a click, Escape, or the dialog going away).
    base::ValuePromise answer;
    QObject::connect(box, &QMessageBox::finished, box,
                     [answer, box, confirm] { answer.resolve(box->clickedButton() == confirm); });
    // Covers a box deleted without finishing, for example together with its parent window; the
    // coroutine would otherwise wait forever.
    QObject::connect(box, &QObject::destroyed, [answer] { answer.resolve(false); });
    box->open();
    co_return (co_await answer.future()).boolOr(false);
}

bool DesktopScriptUiSink::launchAddress(const QUrl& address) {
    return platform::launchAddress(address);
}

QString DesktopScriptUiSink::assetFile(const QString& path) const {
    // Asset paths come from the app's own scripts; they are still kept inside the folder.
    QStringList segments;
    // Dot segments are dropped, not resolved: "a/../b.txt" becomes "a/b.txt" under the folder.
    // Empty segments go too, so a leading or doubled slash makes no difference.
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment != QLatin1String(".") && segment != QLatin1String("..")) segments << segment;
    return m_assetsFolder + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

std::optional<QByteArray> DesktopScriptUiSink::assetBytes(const QString& path) {
    QFile file(assetFile(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

std::optional<QString> DesktopScriptUiSink::assetText(const QString& path) {
    // The key is the path as given, so "a//b" and "a/b" are cached apart although they lead to one
    // file. A failed read is not stored, so the next call tries the disk again.
    if (auto it = m_textCache.find(path); it != m_textCache.end()) return *it;
    const auto bytes = assetBytes(path);
    if (!bytes) return std::nullopt;
    return *m_textCache.insert(path, QString::fromUtf8(*bytes));
}

QString DesktopScriptUiSink::uiText(const char* key, const QString& fallback) {
    return lookupUiText(fallback, QString::fromLatin1(key), {});
}

bool DesktopScriptUiSink::hasMountedPage() {
    return m_window && m_window->isVisible();
}

void DesktopScriptUiSink::showToast(const QString& message) {
    // The qualifier is needed: inside the class the plain name finds the one-argument member.
    app::showToast(message, m_window);
}

bool DesktopScriptUiSink::hasSite(script::ScriptSiteList list, const QString& siteKey) {
    return m_sites.has && m_sites.has(list, siteKey);
}

QCoro::Task<void> DesktopScriptUiSink::callSiteAction(script::ScriptSiteList list, QString siteKey,
                                                      QString function, QString argument) {
    // Without a callback the task completes and nothing is called.
    if (m_sites.call) co_await m_sites.call(list, siteKey, function, argument);
}

QCoro::Task<QString> DesktopScriptUiSink::askAlertInput(std::optional<QString> title) {
    base::ValuePromise closed;
    QDialog* popup = openPopup(m_window, title, closed);
    auto* field = new QLineEdit(popup);
    popup->layout()->addWidget(field);
    auto* buttons = new QHBoxLayout;
    auto* confirm = new QPushButton(uiText("confirm", QStringLiteral("确认")), popup);
    auto* cancel = new QPushButton(uiText("cancel", QStringLiteral("取消")), popup);
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    static_cast<QVBoxLayout*>(popup->layout())->addLayout(buttons);
    // The answer is decided by the confirm button alone.
    auto answer = std::make_shared<QString>();
    // The text must be stored before the popup closes, since the field is deleted with it. The
    // shared string outlives both and is read by the coroutine afterwards.
    QObject::connect(confirm, &QPushButton::clicked, popup, [popup, field, answer] {
        *answer = field->text();
        popup->close();
    });
    QObject::connect(cancel, &QPushButton::clicked, popup, &QDialog::close);
    popup->open();
    co_await closed.future();
    // Still the initial empty string after a cancel, so isEmpty() cannot tell a cancel from a
    // confirmed empty field.
    co_return *answer;
}

QCoro::Task<void> DesktopScriptUiSink::showAlertDialog(script::ScriptAlertDialog dialog) {
    base::ValuePromise closed;
    QDialog* popup = openPopup(m_window, dialog.title, closed);
    auto* message = new QLabel(popup);
    message->setObjectName(QStringLiteral("alertMessage"));
    message->setWordWrap(true);
    message->setTextFormat(Qt::RichText);
    message->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // While this is off, a click on a link emits linkActivated for the handler below; when on, Qt
    // would open the link itself.
    message->setOpenExternalLinks(false);
    const QString accent = popup->palette().color(QPalette::Highlight).name();
    // arg() runs on the style alone, before the message is appended, so a "%1" inside the message
    // stays as it is.
    message->setText(
        QStringLiteral("<style>a { color: %1; font-weight: 500; }</style>").arg(accent) +
        dialog.message);
    popup->layout()->addWidget(message);
    QPointer<QDialog> guard(popup);
    QObject::connect(message, &QLabel::linkActivated, popup, [guard, dialog](const QString& link) {
        runDetached(followLink(guard, dialog, link), QStringLiteral("alertX link"));
    });
    auto* buttons = new QHBoxLayout;
    for (std::size_t i = 0; i < dialog.actions.size(); ++i) {
        auto* button = new QPushButton(dialog.actions[i].text, popup);
        buttons->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, popup, [guard, dialog, i] {
            runDetached(pressAction(guard, dialog, int(i)), QStringLiteral("alertX action"));
        });
    }
    static_cast<QVBoxLayout*>(popup->layout())->addLayout(buttons);
    popup->open();
    co_await closed.future();
}

}  // namespace quenlo::app
