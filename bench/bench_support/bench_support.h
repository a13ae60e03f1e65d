#pragma once

#include "player/player_config.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <vector>

namespace quenlo::bench {

// Runs a program to its end; true when it exited normally with status 0 within the bound. Its
// error output goes to ours.
bool runProgram(const QString& program, const QStringList& args, int boundMs = 600000);

// Installs the mpv command line for a comparison when it is missing; true when it is there.
bool ensureMpvCommandLine();

// Runs the event loop until `done` or the bound; false when the bound ran out.
bool waitUntil(const std::function<bool()>& done, int boundMs = 20000);

// Runs a task to its end; false on failure (printed) or when the bound ran out.
bool run(QCoro::Task<> task, int boundMs = 20000);

// The same two, but sleeping between events as an app's event loop does, rather than polling:
// for figures taken beside a peer that sleeps while it waits.
bool waitSleeping(const std::function<bool()>& done, int boundMs = 20000);
bool runSleeping(QCoro::Task<> task, int boundMs = 20000);

double median(std::vector<double> values);
// The value below which the fraction `q` (0..1) of the values lie: the nearest rank.
double percentile(std::vector<double> values, double q);

// The process's resident memory in KiB (VmRSS); 0 where it cannot be read.
qint64 residentKiB();

// UI texts as the app gives them when its table has none: the default.
class BenchTexts : public player::PlayerAppServices {
public:
    QString lookupUiText(const QString& defaultText, const QString&) const override {
        return defaultText;
    }
    QString resolveLoopbackScriptUrl(const QString& address) const override { return address; }
};

}  // namespace quenlo::bench
