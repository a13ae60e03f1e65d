// The peer of the cold-start benchmark: a bare Qt Widgets program that shows one window with a
// line of text (a first frame draws text, as the splash does) and prints the monotonic time of its
// first paint ("first_frame_ms <ms>"), then ends. It links the same Qt
// libraries as the app, so the two differ only in what the app does before its first frame.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class FirstFrameWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("A bare window"));
        if (m_reported) return;
        m_reported = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first_frame_ms %.3f\n",
                    double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool m_reported = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstFrameWindow window;
    window.resize(960, 640);
    window.show();
    return app.exec();
}
