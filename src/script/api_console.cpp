/*
 * Turns the first argument of a console call into text and sends it to the app log or to a log
 * file. The log function goes straight to the app log; debug goes through writeScriptLog, which
 * asks scriptLogFilePath for a file and falls back to the app log when the path is empty. The open
 * file is kept per thread, so the lines of one thread share it.
 */
#include "script/api_console.h"

#include "base/app_log.h"
#include "script/api_class.h"
#include "script/script_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <memory>

namespace quenlo::script {

namespace {

QString doubleText(double d) {
    // Qt would write these as "nan" and "inf", so the script's own spellings are given here.
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // A whole number keeps one decimal: 2 gives "2.0". From 1e21 on, the shortest form is used
    // instead, as in "1e+21", which avoids long runs of digits.
    if (d == std::trunc(d) && std::abs(d) < 1e21) return QString::number(d, 'f', 1);
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The file logger of the debug log: one per run of the script host worker.
class ScriptLogFile {
public:
    explicit ScriptLogFile(const QString& path) : m_file(path) {
        // Append mode alone would keep the lines of an earlier run, so the old file is removed
        // before opening.
        QFile::remove(path);
        m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void write(const QString& message) {
        // If the file could not be opened, messages are dropped silently.
        if (!m_file.isOpen()) return;
        m_file.write((QStringLiteral("[D]  ") + message + QLatin1Char('\n')).toUtf8());
        // Flushed after each message, so that a line does not wait in Qt's buffer if the program
        // ends abruptly.
        m_file.flush();
    }

private:
    QFile m_file;
};

// Returns a reference, so args must outlive its use. A call without arguments is logged as "null".
const base::Value& firstOf(const base::ValueList& args) {
    return args.empty() ? base::Value::none() : args.front();
}

void writeScriptLog(const QString& message, const QString& executablePath) {
    const QString path = scriptLogFilePath(platform::currentPlatformKind(), executablePath);
    if (path.isEmpty()) {
        base::logDebug(message);
        return;
    }
    // The path counts only for the first message on a thread; later calls there keep writing to
    // the file already open.
    thread_local std::unique_ptr<ScriptLogFile> logFile;
    if (!logFile) logFile = std::make_unique<ScriptLogFile>(path);
    logFile->write(message);
}

}  // namespace

// Lists and maps recurse into their items. Texts are not quoted at any depth, so a list of the
// text "1" and the number 1 reads "[1, 1]".
QString scriptValueText(const base::Value& value) {
    using Type = base::Value::Type;
    switch (value.type()) {
        case Type::None:
            return QStringLiteral("null");
        case Type::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case Type::Int:
            return QString::number(value.toInt());
        case Type::Double:
            return doubleText(value.toDouble());
        case Type::Text:
            return value.toText();
        case Type::Bytes: {
            QStringList items;
            // The cast matters where char is signed: byte 0xFF must read 255, not -1.
            for (char c : value.toBytes()) items << QString::number(quint8(c));
            return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        case Type::List: {
            QStringList items;
            for (const auto& item : value.toList()) items << scriptValueText(item);
            return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        case Type::Map: {
            QStringList items;
            for (const auto& [key, item] : value.toMap())
                items << key + QStringLiteral(": ") + scriptValueText(item);
            return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        case Type::Handle:
            // Errors are handles too, so they are tried before the generic form, which would hide
            // their message.
            if (auto error = asScriptError(value)) return error->message();
            return QStringLiteral("Instance of '%1'").arg(value.toHandle()->kind());
    }
    return QString();
}

QString scriptLogFilePath(platform::PlatformKind kind, const QString& executablePath) {
    QFileInfo executable(executablePath);
    if (kind == platform::PlatformKind::Windows)
        return executable.dir().filePath(QStringLiteral("js_debug.log"));
    if (kind == platform::PlatformKind::MacOS) {
        QDir dir(executable.absoluteFilePath());
        // Each step drops the last path component: /Apps/Q.app/Contents/MacOS/Q becomes .../MacOS,
        // .../Contents, /Apps/Q.app and finally /Apps, so the log is /Apps/js_debug.log.
        for (int i = 0; i < 4; ++i) dir.setPath(QFileInfo(dir.path()).path());
        return dir.filePath(QStringLiteral("js_debug.log"));
    }
    return QString();
}

QCoro::Task<void> installConsoleApi(base::Value globalSetter, QString executablePath) {
    // Settled before the debug function captures its own copy of the path, which it needs because
    // it is called after this coroutine has ended.
    if (executablePath.isEmpty()) executablePath = QCoreApplication::applicationFilePath();
    // Scripts call these with any number of arguments; the first is the one logged.
    const base::Value log = newHostCallable(
        [](const base::ValueList& args, const base::Value&) {
            base::logDebug(QStringLiteral("console.log\n") + scriptValueText(firstOf(args)));
            return base::Value();
        },
        {0, -1, false});
    const base::Value debug = newHostCallable(
        [executablePath](const base::ValueList& args, const base::Value&) {
            writeScriptLog(QStringLiteral("console.debug\n") + scriptValueText(firstOf(args)),
                           executablePath);
            return base::Value();
        },
        {0, -1, false});
    base::ValueMap console{{QStringLiteral("log"), log}, {QStringLiteral("debug"), debug}};
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("console"),
                             std::move(console));
}

}  // namespace quenlo::script
