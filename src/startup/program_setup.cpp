#include "startup/program_setup.h"

#include "app/shell/startup_report.h"
#include "toolkit/icon_font.h"

#include <QCoreApplication>

#include <clocale>

namespace quenlo::startup {

void prepareApplication(QApplication& application) {
    QApplication::setApplicationName(QString::fromUtf8(kAppName));
    QApplication::setApplicationVersion(QStringLiteral(QUENLO_VERSION));
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    toolkit::loadIconFonts();
    toolkit::applyAppFont();
    app::StartupReport::installIfAsked(&application);
}

QCoro::Task<void> runProgramStartup(const app::StartupSteps* steps, int* status) {
    *status = -1;
    *status = co_await app::runStartup(*steps);
    if (*status != 0) QCoreApplication::exit(*status);
}

}  // namespace quenlo::startup
