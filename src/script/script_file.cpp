#include "script/script_file.h"

#include "base/app_log.h"
#include "script/files_root.h"
#include "script/script_error.h"
#include "script/script_shared_buffer.h"

#include <QDir>
#include <QFileInfo>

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

bool openHandle(const ScriptFile& file, const QString& mode) {
    const QString target = ensureFilesRoot(file, workerFilesBase());
    if (target.isEmpty()) return false;
    QIODevice::OpenMode flags;
    if (mode == QLatin1String("r")) {
        if (!QFileInfo(target).isFile()) return false;
        flags = QIODevice::ReadOnly;
    } else if (mode == QLatin1String("w") || mode == QLatin1String("a")) {
        const QString parent = QFileInfo(target).path();
        if (!QDir().mkpath(parent))
            throwScriptError(QStringLiteral("cannot create the folder ") + parent);
        flags = mode == QLatin1String("w") ? QIODevice::WriteOnly | QIODevice::Truncate
                                           : QIODevice::WriteOnly | QIODevice::Append;
    } else {
        return false;
    }
    auto handle = std::make_unique<QFile>(target);
    if (!handle->open(flags)) fail(*handle, "open");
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

ScriptFilePtr asScriptFile(const base::Value& value) {
    const base::Value& object = value.isMap() ? value[kHostObjectKey] : value;
    if (!object.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptFile>(object.toHandle());
}

}  // namespace quenlo::script
