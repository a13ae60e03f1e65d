#include "script/api_local.h"

#include "base/value_future.h"
#include "script/api_class.h"
#include "script/api_console.h"
#include "script/script_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quenlo::script {

namespace {

const QString kStorageFolder = QStringLiteral("js_storage");

[[noreturn]] void fileFailure(const char* what, const QFile& file) {
    throwScriptError(QStringLiteral("FileSystemException: %1, path = '%2' (%3)")
                         .arg(QString::fromLatin1(what), file.fileName(), file.errorString()));
}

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

base::Value storageReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fileFailure("Cannot open file", file);
    return QString::fromUtf8(file.readAll());
}

base::Value storageWriteFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fileFailure("Cannot open file", file);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) fileFailure("Cannot write file", file);
    return path;
}

base::Value storageRemoveFile(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.remove()) fileFailure("Cannot delete file", file);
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
    // "" and "." would name the folder itself.
    if (cleaned.isEmpty() || cleaned == QLatin1String("."))
        throwScriptError(QStringLiteral("FormatError: unusable storage file name '%1'").arg(name));
    return cleaned;
}

QString storageFilePath(const QString& documentsDirectory, const QString& name) {
    return QDir(documentsDirectory)
        .filePath(kStorageFolder + QLatin1Char('/') + cleanStorageFileName(name));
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
                              return storageReadFile(storageFilePath(docs, fileName(args)));
                          })},
        {QStringLiteral("write"),
         uiWorkerFunction(2, 2,
                          [docs, fileName](const base::ValueList& args, const base::Value&) {
                              const QString path = storageFilePath(docs, fileName(args));
                              return storageWriteFile(path, textArgument(args[1], "text"));
                          })},
        {QStringLiteral("remove"),
         uiWorkerFunction(1, 1, [docs, fileName](const base::ValueList& args, const base::Value&) {
             return storageRemoveFile(storageFilePath(docs, fileName(args)));
         })}};
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("local"), std::move(local));
}

}  // namespace quenlo::script
