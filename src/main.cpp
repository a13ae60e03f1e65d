// The program's entry: makes the process-wide services once, runs the start-up sequence in its
// fixed order, and shows the root view, whose first route is the splash page.
#include "app/shell/startup_report.h"
#include "app/shell/startup_sequence.h"
#include "startup/app_services.h"
#include "toolkit/icon_font.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kAppName = "Quenlo";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", kAppName, QUENLO_VERSION);
            return 0;
        }
    }
    // Makes the toolkit ready; it precedes every platform call.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppName));
    QApplication::setApplicationVersion(QStringLiteral(QUENLO_VERSION));
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    quenlo::toolkit::loadIconFonts();
    quenlo::toolkit::applyAppFont();
    quenlo::app::StartupReport::installIfAsked(&application);

    quenlo::startup::AppServices services;
    const quenlo::app::StartupSteps steps = services.startupSteps();
    int status = -1;
    auto run = [](const quenlo::app::StartupSteps* steps, int* status) -> QCoro::Task<void> {
        *status = co_await quenlo::app::runStartup(*steps);
        if (*status != 0) QCoreApplication::exit(*status);
    };
    auto running = run(&steps, &status);
    // A step that failed before the loop started has printed its message already.
    if (status > 0) return status;
    const int exitStatus = application.exec();
    return status > 0 ? status : exitStatus;
}
