#include "startup/program_setup.h"

#include "app/shell/startup_report.h"
#include "toolkit/icon_font.h"

#include <QCoreApplication>
#include <QLoggingCategory>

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
#ifdef NDEBUG
    // The player's parts write their debug lines to Qt's default category: a release build shows
    // them only when QT_LOGGING_RULES asks (its rules override these).
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
#endif
}

QCoro::Task<void> runProgramStartup(const app::StartupSteps* steps, int* status) {
    *status = -1;
    *status = co_await app::runStartup(*steps);
    if (*status != 0) QCoreApplication::exit(*status);
}

}  // namespace quenlo::startup
