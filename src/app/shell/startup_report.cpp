/*
 * Times the first paint of the splash page and of the main page by object name, then prints
 * resident memory and ends the event loop. An application-wide filter sees the paint events; two
 * flags keep each line to one printing, and each event travels on to its receiver.
 */
#include "app/shell/startup_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace quenlo::app {

long StartupReport::residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // "VmRSS:   51200 kB" loses its six-character label, is trimmed to "51200 kB" and gives 51200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double StartupReport::monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void StartupReport::installIfAsked(QObject* parent) {
    if (qEnvironmentVariableIsEmpty("QUENLO_STARTUP_REPORT")) return;
    QCoreApplication::instance()->installEventFilter(new StartupReport(parent));
}

bool StartupReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) return QObject::eventFilter(watched, event);
    const QString name = watched->objectName();
    if (!m_splashDrawn && name == QLatin1String("splashPage")) {
        m_splashDrawn = true;
        // The time is taken as the paint event arrives, before the widget handles it. Flushing
        // lets a reader on a pipe see the line at once.
        std::printf("splash_frame_ms %.3f\n", monotonicMs());
        std::fflush(stdout);
    } else if (!m_mainDrawn && name == QLatin1String("mainPage")) {
        m_mainDrawn = true;
        std::printf("main_frame_ms %.3f\n", monotonicMs());
        std::fflush(stdout);
        QTimer::singleShot(1000, this, [] {
            std::printf("idle_rss_kb %ld\n", residentKb());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenlo::app
