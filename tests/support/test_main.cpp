// The main of every test program: isolates the home folder, caps the allocator's arenas as the
// program does, makes the Qt application object the tests run on (a QApplication for widget
// tests, on the offscreen platform unless told otherwise), then runs the gtest cases on the main
// thread.
#include "base/process_memory.h"
#include "support/failing_vfs.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#ifdef QUENLO_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    quenlo::test::isolateHome();
    quenlo::test::installDiskFaultVfs();
    quenlo::base::limitAllocatorArenas();
#ifdef QUENLO_TEST_GUI
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    testing::InitGoogleMock(&argc, argv);
    TestApp app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
