#include "script/script_error.h"

#include <QStringList>

#include <execinfo.h>

#include <cstdlib>

namespace quenlo::script {

QString currentHostStack() {
    void* frames[32];
    const int count = backtrace(frames, 32);
    char** names = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 1; i < count; ++i)
        lines << QStringLiteral("    at ") + QString::fromLocal8Bit(names ? names[i] : "?");
    std::free(names);
    return lines.join(QLatin1Char('\n'));
}

ScriptErrorPtr makeScriptError(const QString& message, const QString* stack) {
    return std::make_shared<ScriptError>(message, stack ? *stack : currentHostStack());
}

base::Value scriptErrorValue(ScriptErrorPtr error) {
    return base::Value(base::HandlePtr(std::move(error)));
}

ScriptErrorPtr asScriptError(const base::Value& value) {
    if (!value.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptError>(value.toHandle());
}

void throwScriptError(const QString& message) {
    throw ScriptException(makeScriptError(message));
}
void throwScriptError(ScriptErrorPtr error) {
    throw ScriptException(std::move(error));
}

ScriptErrorPtr fillScriptError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ScriptException& e) {
        return e.error();
    } catch (const std::exception& e) {
        return makeScriptError(QString::fromUtf8(e.what()));
    } catch (...) {
        return makeScriptError(QStringLiteral("unknown error"));
    }
}

}  // namespace quenlo::script
