#pragma once

// The request maps between the UI worker and the script host: keys and kinds, shared by both
// sides. Every request carries kReplyPortKey and gets exactly one reply there; a failure comes
// back as {kErrorValueKey: the error} (cross_worker.h).

#include "script/cross_worker.h"

#include <QString>

namespace quenlo::script::host {

inline const QString kTypeKey = QStringLiteral("type");
inline const QString kNameKey = QStringLiteral("name");
inline const QString kFilesBaseKey = QStringLiteral("filesBase");
inline const QString kMainPortKey = QStringLiteral("mainPort");
inline const QString kResumeFlagKey = QStringLiteral("resumeFlag");
inline const QString kScriptOpKey = QStringLiteral("scriptOp");
inline const QString kScriptArgsKey = QStringLiteral("scriptArgs");
inline const QString kScriptIdKey = QStringLiteral("scriptId");
inline const QString kFunctionNameKey = QStringLiteral("functionName");
inline const QString kSourceTextKey = QStringLiteral("sourceText");
inline const QString kEvalModeKey = QStringLiteral("evalMode");

inline const QString kHostSetup = QStringLiteral("hostSetup");
inline const QString kHostStartServer = QStringLiteral("hostStartServer");
inline const QString kHostScript = QStringLiteral("hostScript");
inline const QString kHostEvaluate = QStringLiteral("hostEvaluate");
inline const QString kHostClose = QStringLiteral("hostClose");
inline const QString kScriptLoad = QStringLiteral("scriptLoad");
inline const QString kScriptCall = QStringLiteral("scriptCall");

// Messages from the host to the UI worker (besides replies): their kind key and kinds.
inline const QString kKindKey = QStringLiteral("kind");
inline const QString kModuleRequestKind = QStringLiteral("moduleRequest");
inline const QString kRejectionKind = QStringLiteral("rejection");
inline const QString kReasonKey = QStringLiteral("reason");
inline const QString kCellKey = QStringLiteral("cell");

}  // namespace quenlo::script::host
