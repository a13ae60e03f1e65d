#pragma once

// The dialog global `alertX`: a toast, a popup asking for one line of text, or a popup with a
// message and buttons that call functions of the site's own script. It runs on the UI worker,
// through the sink; the script gets a promise of the answer text.

#include "base/value.h"
#include "script/script_ui_sink.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenlo::script {

// The site list of a site type: 1-9 video, 10-19 novel, 20-29 comic, 30-39 the fourth list,
// 40-49 cloud drive; none for any other value.
std::optional<ScriptSiteList> siteListForType(std::int64_t siteType);

// One `alertX` call with its options map (anything else counts as an empty map). Answers "" when
// there is no mounted page, "stype" is not above 0, "msg" is empty or no site matches; a toast
// answers "" at once; an input popup answers what was confirmed; a dialog popup answers "" once
// it closes. Failures are logged at error level and answer what the answer was. UI worker; the
// sink must outlive the call.
QCoro::Task<QString> scriptAlert(ScriptUiSink& sink, base::Value options);

// Sets `alertX` through the globalSetter: a function that stays on the UI worker, so each call
// is a message to it and the script gets a promise. The sink must outlive the script host.
QCoro::Task<void> installAlertX(base::Value globalSetter, ScriptUiSink& sink);

}  // namespace quenlo::script
