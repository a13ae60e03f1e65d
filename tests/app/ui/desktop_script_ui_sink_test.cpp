#include "app/ui/desktop_script_ui_sink.h"

#include "base/value_future.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenlo::app {
namespace {

// Runs the loop until the dialog shows; fails after a few seconds.
QMessageBox* waitForDialog() {
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    }
    return nullptr;
}

bool answerDialog(DesktopScriptUiSink& sink, const QString& button) {
    auto confirm = [&sink]() -> QCoro::Task<base::Value> {
        co_return co_await sink.confirmOpenAddress(QUrl("file:///tmp/x"));
    };
    const base::ValueFuture answer = base::futureOfTask(confirm());
    QMessageBox* box = waitForDialog();
    EXPECT_TRUE(box) << "no dialog";
    if (!box) return false;
    EXPECT_EQ(box->text(), "file:///tmp/x");
    for (QAbstractButton* b : box->buttons())
        if (b->text() == button) b->click();
    QDeadlineTimer deadline(5000);
    while (!answer.isReady() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(answer.isReady()) << "no answer";
    return answer.isReady() && answer.result().boolOr(false);
}

TEST(DesktopScriptUiSink, TheDialogAnswersWhatTheUserChose) {
    DesktopScriptUiSink sink(QString(), nullptr);
    EXPECT_TRUE(answerDialog(sink, "确认"));
    EXPECT_FALSE(answerDialog(sink, "取消"));
}

// Runs the loop until `done` holds; false after a few seconds.
template <class Done>
bool waitFor(Done done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QDialog* shownPopup() {
    QDialog* found = nullptr;
    waitFor([&found] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

QPushButton* buttonLabelled(QDialog* popup, const QString& text) {
    for (QPushButton* b : popup->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

QString askInput(DesktopScriptUiSink& sink, const QString& typed, const QString& button) {
    auto ask = [&sink]() -> QCoro::Task<base::Value> {
        co_return co_await sink.askAlertInput(QStringLiteral("Name"));
    };
    const base::ValueFuture answer = base::futureOfTask(ask());
    QDialog* popup = shownPopup();
    EXPECT_TRUE(popup) << "no input popup";
    if (!popup) return "<no popup>";
    auto* title = popup->findChild<QLabel*>();
    EXPECT_TRUE(title && title->text() == "Name");
    popup->findChild<QLineEdit*>()->setText(typed);
    buttonLabelled(popup, button)->click();
    EXPECT_TRUE(waitFor([&] { return answer.isReady(); })) << "no answer";
    return answer.isReady() ? answer.result().textOr("<not a text>") : "<no answer>";
}

TEST(DesktopScriptUiSink, TheInputPopupAnswersWhatWasConfirmed) {
    QWidget window;
    window.show();
    DesktopScriptUiSink sink(QString(), &window);
    EXPECT_TRUE(sink.hasMountedPage());
    EXPECT_EQ(askInput(sink, "abc", "确认"), "abc");
    EXPECT_EQ(askInput(sink, "abc", "取消"), "");
}

TEST(DesktopScriptUiSink, TheDialogPopupRunsItsButtonsAndLinks) {
    QWidget window;
    window.show();
    DesktopScriptUiSink sink(QString(), &window);
    QStringList events;
    script::ScriptAlertDialog dialog;
    dialog.title = "T";
    dialog.message = "see <a href=\"js:stay\">this</a>";
    dialog.actions = {{"One", "f", "1"}, {"Two", "g", "2"}};
    dialog.onAction = [&events](int index) -> QCoro::Task<void> {
        events << QString("press %1").arg(index);
        co_return;
    };
    dialog.onLink = [&events](QString target) -> QCoro::Task<bool> {
        events << "link " + target;
        co_return target == "js:close";
    };
    auto show = [&sink](script::ScriptAlertDialog d) -> QCoro::Task<base::Value> {
        co_await sink.showAlertDialog(std::move(d));
        co_return base::Value(true);
    };
    const base::ValueFuture closed = base::futureOfTask(show(dialog));
    QDialog* popup = shownPopup();
    ASSERT_TRUE(popup);
    auto* message = popup->findChild<QLabel*>("alertMessage");
    ASSERT_TRUE(message);
    emit message->linkActivated("js:stay");
    waitFor([&] { return events.size() == 1; });
    EXPECT_FALSE(closed.isReady());
    emit message->linkActivated("js:close");
    EXPECT_TRUE(waitFor([&] { return closed.isReady(); })) << "a dismissing link left it open";
    EXPECT_EQ(events, QStringList({"link js:stay", "link js:close"}));

    events.clear();
    const base::ValueFuture again = base::futureOfTask(show(dialog));
    popup = shownPopup();
    ASSERT_TRUE(popup);
    buttonLabelled(popup, "Two")->click();
    EXPECT_TRUE(waitFor([&] { return again.isReady(); })) << "a pressed button left it open";
    EXPECT_EQ(events, QStringList{"press 1"});
}

TEST(DesktopScriptUiSink, AssetsComeFromTheirFolderOnly) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath("assets/js"));
    QFile file(folder.filePath("assets/js/app.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("export const a = 1;");
    file.close();
    QFile outside(folder.filePath("secret"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("s");
    outside.close();

    DesktopScriptUiSink sink(folder.filePath("assets"), nullptr);
    EXPECT_EQ(sink.assetBytes("js/app.js"), QByteArray("export const a = 1;"));
    EXPECT_EQ(sink.assetText("js/app.js"), QString("export const a = 1;"));
    EXPECT_EQ(sink.assetBytes("../secret"), std::nullopt);
    EXPECT_EQ(sink.assetText("missing.js"), std::nullopt);
}

}  // namespace
}  // namespace quenlo::app
