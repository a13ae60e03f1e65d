#include "app/ui/desktop_script_ui_sink.h"

#include "base/value_future.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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
