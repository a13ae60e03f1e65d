#include "script/files_root.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quenlo::script {

namespace {

thread_local QString t_filesBase;

// Whether path lies strictly below folder, both clean and absolute.
bool isBelow(const QString& folder, const QString& path) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix);
}

bool isAtOrBelow(const QString& folder, const QString& path) {
    return path == folder || isBelow(folder, path);
}

// The segments of a script's path after cleaning; empty when nothing usable is left.
QStringList cleanSegments(QString path) {
    path.remove(QLatin1Char(':'));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path.remove(QLatin1Char(' '));
    path = path.trimmed();
    // Blanks go before dots are looked at, so ". ./x" cannot become "../x" afterwards.
    path.replace(QStringLiteral(".."), QStringLiteral("_"));
    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& segment : segments)
        if (segment == QLatin1String(".")) segment = QStringLiteral("_");
    return segments;
}

// Follows the segments from the canonical root: each symbolic link met must resolve at or below
// the root. False when one does not (or dangles).
bool staysInside(const QString& canonicalRoot, const QStringList& segments) {
    QString current = canonicalRoot;
    for (const QString& segment : segments) {
        const QString next = current + QLatin1Char('/') + segment;
        const QFileInfo info(next);
        if (!info.isSymLink()) {
            current = next;
            continue;
        }
        const QString target = info.canonicalFilePath();
        if (target.isEmpty() || !isAtOrBelow(canonicalRoot, target)) return false;
        current = target;
    }
    return true;
}

}  // namespace

QString filesRootFolder(const QString& filesBase) {
    return QDir::cleanPath(filesBase + QStringLiteral("/quenlo_fs"));
}

QString filesRootPath(const QString& filesBase, const QString& path) {
    // The kernel would cut a name short at a NUL, so it would name another file.
    if (filesBase.isEmpty() || path.contains(QChar(0))) return QString();
    const QString root = filesRootFolder(filesBase);
    QStringList segments;
    const QString cleaned = QDir::cleanPath(path);
    if (QDir::isAbsolutePath(path) && isBelow(root, cleaned))
        segments = cleaned.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    else
        segments = cleanSegments(path);
    if (segments.isEmpty()) return QString();
    if (!QDir().mkpath(root)) return QString();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty() || !staysInside(canonicalRoot, segments)) return QString();
    return root + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

BeneathDir openFilesRoot(const QString& filesBase) {
    const QString root = filesRootFolder(filesBase);
    if (filesBase.isEmpty() || !QDir().mkpath(root)) return BeneathDir(QString());
    return BeneathDir(root);
}

QString belowFilesRoot(const QString& filesBase, const QString& resolvedPath) {
    const QString root = filesRootFolder(filesBase);
    return isBelow(root, resolvedPath) ? resolvedPath.mid(root.size() + 1) : QString();
}

void setWorkerFilesBase(const QString& filesBase) {
    t_filesBase = filesBase;
}

QString workerFilesBase() {
    return t_filesBase;
}

}  // namespace quenlo::script
