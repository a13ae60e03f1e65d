#include "app/ui/desktop_script_ui_sink.h"

#include "app/ui_texts.h"
#include "base/value_future.h"
#include "platform/address_launcher.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <memory>

namespace quenlo::app {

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
    if (auto it = m_textCache.find(path); it != m_textCache.end()) return *it;
    const auto bytes = assetBytes(path);
    if (!bytes) return std::nullopt;
    return *m_textCache.insert(path, QString::fromUtf8(*bytes));
}

}  // namespace quenlo::app
