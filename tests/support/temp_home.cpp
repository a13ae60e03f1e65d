/*
 * Creates one temporary folder per process, redirects the environment to it and deletes it at
 * exit. The stored path doubles as the mark that this has happened, so repeated calls return the
 * same folder.
 */
#include "support/temp_home.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quenlo::test {

namespace {
std::string& homePath() {
    static std::string path;
    return path;
}

void removeHome() {
    if (!homePath().empty()) QDir(QString::fromStdString(homePath())).removeRecursively();
}
}  // namespace

QString isolateHome() {
    if (!homePath().empty()) return QString::fromStdString(homePath());
    const char* base = std::getenv("QUENLO_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quenlo-test-XXXXXX";
    // Fills in the X's in place, so from here on pattern is the real path. Without a folder the
    // process stops rather than run against the real home.
    if (!mkdtemp(pattern.data())) std::abort();
    homePath() = pattern;
    const struct {
        const char* name;
        const char* sub;
    } kVars[] = {{"HOME", ""},
                 {"XDG_CONFIG_HOME", "/.config"},
                 {"XDG_DATA_HOME", "/.local/share"},
                 {"XDG_CACHE_HOME", "/.cache"},
                 {"XDG_STATE_HOME", "/.local/state"},
                 {"XDG_RUNTIME_DIR", "/.runtime"},
                 {"TMPDIR", "/tmp"}};
    for (const auto& v : kVars) {
        const std::string dir = pattern + v.sub;
        QDir().mkpath(QString::fromStdString(dir));
        setenv(v.name, dir.c_str(), 1);
    }
    // The XDG rules demand a runtime folder that only its owner can access.
    QFile::setPermissions(QString::fromStdString(pattern + "/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Documents resolve through xdg-user-dirs; with no user-dirs file it is $HOME/Documents.
    QDir().mkpath(QString::fromStdString(pattern + "/Documents"));
    // Registered after homePath() built its static string, so at exit the removal runs before that
    // string is destroyed.
    std::atexit(removeHome);
    return QString::fromStdString(pattern);
}

QString isolatedHome() { return QString::fromStdString(homePath()); }

}  // namespace quenlo::test
