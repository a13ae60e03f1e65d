#pragma once

// The `console` global (log, debug) and the script debug log "js_debug.log".

#include "base/value.h"
#include "platform/platform_kind.h"

#include <QCoroTask>
#include <QString>

namespace quenlo::script {

// The host's ordinary text form of a value: texts as they are, numbers in their usual form
// (a double keeps a fraction: "2.0"), lists and maps in brackets ("[1, a]", "{k: v}"), bytes as
// the list of their values, an error as its message, none as "null". Any thread.
QString scriptValueText(const base::Value& value);

// Where `console.debug` writes: "js_debug.log" beside the executable on Windows, beside the app
// bundle (four folders up from the executable) on macOS; "" on every other platform, where the
// message goes to the app log at debug level instead.
QString scriptLogFilePath(platform::PlatformKind kind, const QString& executablePath);

// Sets `console` through the globalSetter: {log, debug}, plain host functions that run in the
// script host worker. The debug log's file is found from executablePath (the running program's
// when empty). The first debug line of a run of the host worker deletes an old log file; later
// lines are appended. A failing write never reaches the script.
QCoro::Task<void> installConsoleApi(base::Value globalSetter, QString executablePath = {});

}  // namespace quenlo::script
