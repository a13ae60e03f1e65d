#include "script/script_file.h"

#include "base/app_log.h"
#include "script/files_root.h"
#include "script/script_error.h"
#include "script/script_shared_buffer.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace quenlo::script {

ScriptFile::ScriptFile(QString scriptPath) : m_state(std::make_shared<State>()) {
    m_state->scriptPath = std::move(scriptPath);
}

void ScriptFile::closeHandle() const {
    if (m_state->handle) m_state->handle->close();
    m_state->handle.reset();
}

QString ensureFilesRoot(const ScriptFile& file, const QString& filesBase) {
    auto& state = *file.m_state;
    if (!state.resolved || state.resolvedPath.isEmpty()) {
        state.resolvedPath = filesRootPath(filesBase, state.scriptPath);
        state.resolved = true;
    }
    return state.resolvedPath;
}

namespace {

[[noreturn]] void fail(const QFile& file, const char* what) {
    throwScriptError(QStringLiteral("FileSystemException: %1 failed, path = '%2' (%3)")
                         .arg(what, file.fileName(), file.errorString()));
}

// A fresh reading handle on the regular file at place; null for anything else.
std::unique_ptr<QFile> readingHandle(const ScriptFilePlace& place) {
    std::unique_ptr<QFile> handle = place.root.openFile(place.below, O_RDONLY, QIODevice::ReadOnly);
    struct stat info {};
    if (!handle || fstat(handle->handle(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return handle;
}

bool openHandle(const ScriptFile& file, const QString& mode) {
    const std::optional<ScriptFilePlace> place = placeOfScriptFile(file);
    if (!place) return false;
    std::unique_ptr<QFile> handle;
    if (mode == QLatin1String("r")) {
        handle = readingHandle(*place);
        if (!handle) return false;
    } else if (mode == QLatin1String("w") || mode == QLatin1String("a")) {
        const QString parent = QFileInfo(place->below).path();
        if (parent != QLatin1String(".") && !place->root.makeFolders(parent))
            throwScriptError(QStringLiteral("cannot create the folder ") +
                             QFileInfo(place->path).path());
        const bool append = mode == QLatin1String("a");
        handle = place->root.openFile(
            place->below, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC),
            append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly);
    } else {
        return false;
    }
    if (!handle) failFileStep("open", place->path);
    file.setHandle(std::move(handle));
    return true;
}

}  // namespace

bool openScriptFile(const ScriptFile& file, const QString& mode) {
    if (file.handle()) return true;
    try {
        return openHandle(file, mode);
    } catch (...) {
        base::logError(base::describeCurrentException());
        return false;
    }
}

void writeScriptFile(const ScriptFile& file, const QByteArray& bytes) {
    QFile* handle = file.handle();
    if (!handle) return;
    if (!handle->isWritable() || handle->write(bytes) != bytes.size()) fail(*handle, "write");
}

void flushScriptFile(const ScriptFile& file) {
    if (file.handle() && !file.handle()->flush()) fail(*file.handle(), "flush");
}

void failFileStep(const char* what, const QString& path) {
    throwScriptError(
        QStringLiteral("FileSystemException: %1 failed, path = '%2' (%3)")
            .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno))));
}

std::optional<ScriptFilePlace> placeOfScriptFile(const ScriptFile& file) {
    const QString base = workerFilesBase();
    const QString path = ensureFilesRoot(file, base);
    if (path.isEmpty()) return std::nullopt;
    ScriptFilePlace place{openFilesRoot(base), belowFilesRoot(base, path), path};
    if (!place.root.isValid() || place.below.isEmpty()) return std::nullopt;
    return place;
}

std::unique_ptr<QFile> openScriptFileToRead(const ScriptFile& file) {
    const std::optional<ScriptFilePlace> place = placeOfScriptFile(file);
    return place ? readingHandle(*place) : nullptr;
}

ScriptFilePtr asScriptFile(const base::Value& value) {
    const base::Value& object = value.isMap() ? value[kHostObjectKey] : value;
    if (!object.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptFile>(object.toHandle());
}

}  // namespace quenlo::script
