#pragma once

#include <QObject>

namespace quenlo::app {

// For the cold-start benchmark: when the environment sets QUENLO_STARTUP_REPORT, prints to
// standard output the steady clock (CLOCK_MONOTONIC, ms) at the first frame of the splash page
// ("splash_frame_ms <t>") and of the main page ("main_frame_ms <t>"), then, after the main page
// has stood idle for a second, the resident memory ("idle_rss_kb <n>"), and ends the event loop.
// Does nothing otherwise. UI thread; lives as long as the application.
class StartupReport : public QObject {
public:
    // Installs itself on the application when the environment asks for it.
    static void installIfAsked(QObject* parent);

    // CLOCK_MONOTONIC in ms, the clock a benchmark reads before it starts the program.
    static double monotonicMs();
    // This process's resident memory in KiB (VmRSS), -1 when it cannot be read.
    static long residentKb();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StartupReport(QObject* parent) : QObject(parent) {}
    bool m_splashDrawn = false;
    bool m_mainDrawn = false;
};

}  // namespace quenlo::app
