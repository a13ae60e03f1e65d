// The program's entry: makes the process-wide services once, runs the start-up sequence in its
// fixed order, and shows the root view, whose first route is the splash page.
#include "base/process_memory.h"
#include "platform/termination_signals.h"
#include "startup/app_services.h"
#include "startup/program_setup.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", quenlo::startup::kAppName, QUENLO_VERSION);
            return 0;
        }
    }
    // Before any thread starts: engines and workers come and go on threads of their own, and
    // kept to a few arenas the memory they free is reused instead of held per thread.
    quenlo::base::limitAllocatorArenas();
    // Makes the toolkit ready; it precedes every platform call.
    QApplication application(argc, argv);
    quenlo::startup::prepareApplication(application);
    // A logout's SIGTERM or a Ctrl-C ends the event loop as closing the window does, so the pages
    // and services go through their own end and save what they hold; a second one ends at once.
    // Made before the services, so that it still holds while they go.
    const quenlo::platform::TerminationSignals endOnSignal([](int) { QCoreApplication::exit(0); });

    quenlo::startup::AppServices services;
    const quenlo::app::StartupSteps steps = services.startupSteps();
    int status = -1;
    auto running = quenlo::startup::runProgramStartup(&steps, &status);
    // A step that failed before the loop started has printed its message already.
    if (status > 0) return status;
    const int exitStatus = application.exec();
    return status > 0 ? status : exitStatus;
}
