#pragma once

// The host side of one JSFile: the path a script gave, where it resolves inside the files root,
// and the open file.

#include "base/value.h"
#include "script/beneath_dir.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace quenlo::script {

// Script host worker only. The resolved path is computed once (a later move keeps it), and each
// operation resolves it again beneath the files root (placeOfScriptFile); the handle
// stays open until close, also when the object goes away.
class ScriptFile : public base::Handle {
public:
    explicit ScriptFile(QString scriptPath);
    QString kind() const override { return QStringLiteral("script-file"); }

    const QString& scriptPath() const { return m_state->scriptPath; }
    // The resolved path, or "" while it has not been resolved or the path is unusable.
    const QString& resolvedPath() const { return m_state->resolvedPath; }
    // The open file, or null.
    QFile* handle() const { return m_state->handle.get(); }
    void setHandle(std::unique_ptr<QFile> file) const { m_state->handle = std::move(file); }
    // Closes and drops the open file, if any.
    void closeHandle() const;

private:
    friend QString ensureFilesRoot(const ScriptFile& file, const QString& filesBase);
    struct State {
        QString scriptPath;
        QString resolvedPath;
        bool resolved = false;
        std::unique_ptr<QFile> handle;
    };
    std::shared_ptr<State> m_state;
};
using ScriptFilePtr = std::shared_ptr<const ScriptFile>;

// Gives the file its resolved path the first time (filesRootPath of its script path under the
// files base) and returns it; "" for an unusable path.
QString ensureFilesRoot(const ScriptFile& file, const QString& filesBase);

// Where a file's resolved path lies now: the files root opened for resolving beneath it at this
// use, and the path below the root. nullopt for an unusable path or a root that does not open.
struct ScriptFilePlace {
    BeneathDir root;
    QString below;
    QString path;  // the resolved path, for messages
};
std::optional<ScriptFilePlace> placeOfScriptFile(const ScriptFile& file);

// Throws the ScriptError of a failed step on the file at path, with errno's reason.
[[noreturn]] void failFileStep(const char* what, const QString& path);

// The file's bytes opened for reading beneath the files root (a fresh handle, not the script's);
// null unless a regular file lies there. Script host worker only.
std::unique_ptr<QFile> openScriptFileToRead(const ScriptFile& file);

// The operations that JSFile and other host code (a request writing its body into a JSFile) share.
// Script host worker only; paths resolve under that worker's files base.
//
// Opens the handle unless one is open (the first open's mode stays): "r" an existing file, "w"
// truncating or creating it, "a" appending; "w" and "a" create missing parent folders. Any other
// mode opens nothing. True when a handle is open afterwards; failures are logged and give false.
bool openScriptFile(const ScriptFile& file, const QString& mode);
// Writes the bytes at the handle's position; nothing without a handle. Throws ScriptError when
// the write fails (a handle opened for reading).
void writeScriptFile(const ScriptFile& file, const QByteArray& bytes);
// Flushes the handle, if any. Throws ScriptError on failure.
void flushScriptFile(const ScriptFile& file);

// The file a value stands for: the host object itself, or a map whose __hostObj is one.
ScriptFilePtr asScriptFile(const base::Value& value);

}  // namespace quenlo::script
