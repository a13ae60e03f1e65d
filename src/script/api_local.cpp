#include "script/api_local.h"

#include "base/value_future.h"
#include "script/api_class.h"
#include "script/api_console.h"
#include "script/beneath_dir.h"
#include "script/script_error.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace quenlo::script {

namespace {

const QString kStorageFolder = QStringLiteral("js_storage");

QCoro::Task<base::Value> storageGet(ScriptStorageRows* rows, QString key) {
    const std::optional<QString> value = co_await rows->storedValue(std::move(key));
    co_return value.value_or(QString());
}

QCoro::Task<base::Value> storageSet(ScriptStorageRows* rows, QString key, base::Value value) {
    co_await rows->storeValue(std::move(key), std::move(value));
    co_return base::Value();
}

QCoro::Task<base::Value> storageDelete(ScriptStorageRows* rows, QString key) {
    co_await rows->deleteValue(std::move(key));
    co_return base::Value();
}

[[noreturn]] void storageFailure(const char* what, const QString& path) {
    throwScriptError(
        QStringLiteral("FileSystemException: %1, path = '%2' (%3)")
            .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno))));
}

// A storage file: its name in the folder, which every operation opens and resolves the name
// beneath, so a symbolic link there that leads out of the folder is not followed.
struct StorageFile {
    QString folder;
    QString name;  // cleaned
    QString path() const { return QDir(folder).filePath(name); }
};

StorageFile storageFile(const QString& documentsDirectory, const QString& name) {
    return {QDir(documentsDirectory).filePath(kStorageFolder), cleanStorageFileName(name)};
}

base::Value storageReadFile(const StorageFile& file) {
    const auto handle = BeneathDir(file.folder).openFile(file.name, O_RDONLY, QIODevice::ReadOnly);
    if (!handle) storageFailure("Cannot open file", file.path());
    const QByteArray bytes = handle->readAll();
    if (handle->error() != QFileDevice::NoError) storageFailure("Cannot read file", file.path());
    return QString::fromUtf8(bytes);
}

base::Value storageWriteFile(const StorageFile& file, const QString& text) {
    QDir().mkpath(file.folder);
    const auto handle =
        BeneathDir(file.folder)
            .openFile(file.name, O_WRONLY | O_CREAT | O_TRUNC, QIODevice::WriteOnly);
    if (!handle) storageFailure("Cannot open file", file.path());
    const QByteArray bytes = text.toUtf8();
    if (handle->write(bytes) != bytes.size() || !handle->flush())
        storageFailure("Cannot write file", file.path());
    return file.path();
}

base::Value storageRemoveFile(const StorageFile& file) {
    const BeneathDir folder(file.folder);
    const auto entry = folder.entryStatus(file.name);
    if (!entry || S_ISDIR(entry->st_mode) || !folder.remove(file.name))
        storageFailure("Cannot delete file", file.path());
    return {};
}

const base::Value& argument(const base::ValueList& args, size_t i) {
    return i < args.size() ? args[i] : base::Value::none();
}

}  // namespace

QString storageKey(const base::Value& scope, const base::Value& name) {
    return scriptValueText(scope) + QLatin1Char('_') + scriptValueText(name);
}

QString cleanStorageFileName(const QString& name) {
    QString cleaned = name;
    cleaned.remove(QLatin1Char(':'));
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    cleaned.replace(QLatin1Char('/'), QLatin1Char('_'));
    cleaned.replace(QStringLiteral(".."), QStringLiteral("_"));
    cleaned.remove(QLatin1Char(' '));
    cleaned = cleaned.trimmed();
    // "" and "." would name the folder itself; the kernel would cut a name at a NUL, so it would
    // name another file.
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned.contains(QChar(0)))
        throwScriptError(QStringLiteral("FormatError: unusable storage file name '%1'").arg(name));
    return cleaned;
}

QString storageFilePath(const QString& documentsDirectory, const QString& name) {
    return storageFile(documentsDirectory, name).path();
}

QCoro::Task<void> installLocalStorage(base::Value globalSetter, ScriptStorageRows& rows,
                                      QString documentsDirectory) {
    ScriptStorageRows* store = &rows;
    const QString docs = documentsDirectory;
    const auto fileName = [](const base::ValueList& args) {
        return textArgument(argument(args, 0), "file name");
    };
    base::ValueMap local{
        {QStringLiteral("get"),
         uiWorkerFunction(2, 2,
                          [store](const base::ValueList& args, const base::Value&) {
                              return base::futureValue(base::futureOfTask(
                                  storageGet(store, storageKey(args[0], args[1]))));
                          })},
        {QStringLiteral("set"),
         uiWorkerFunction(3, 3,
                          [store](const base::ValueList& args, const base::Value&) {
                              return base::futureValue(base::futureOfTask(
                                  storageSet(store, storageKey(args[0], args[1]), args[2])));
                          })},
        {QStringLiteral("del"),
         uiWorkerFunction(2, 2,
                          [store](const base::ValueList& args, const base::Value&) {
                              return base::futureValue(base::futureOfTask(
                                  storageDelete(store, storageKey(args[0], args[1]))));
                          })},
        {QStringLiteral("read"),
         uiWorkerFunction(1, 1,
                          [docs, fileName](const base::ValueList& args, const base::Value&) {
                              return storageReadFile(storageFile(docs, fileName(args)));
                          })},
        {QStringLiteral("write"),
         uiWorkerFunction(2, 2,
                          [docs, fileName](const base::ValueList& args, const base::Value&) {
                              return storageWriteFile(storageFile(docs, fileName(args)),
                                                      textArgument(args[1], "text"));
                          })},
        {QStringLiteral("remove"),
         uiWorkerFunction(1, 1, [docs, fileName](const base::ValueList& args, const base::Value&) {
             return storageRemoveFile(storageFile(docs, fileName(args)));
         })}};
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("local"), std::move(local));
}

}  // namespace quenlo::script
