#include <QApplication>
#include <QMainWindow>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kAppName = "Quenlo";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", kAppName, QUENLO_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppName));
    QApplication::setApplicationVersion(QStringLiteral(QUENLO_VERSION));
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");

    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8(kAppName));
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
