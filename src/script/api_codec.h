#pragma once

// The text codec globals `gbk` and `utf8`, each {encode, decode}.

#include "base/value.h"

#include <QCoroTask>

namespace quenlo::script {

// The messages a codec call resolves with when given the wrong kind of value.
inline constexpr char kOnlySupportString[] = "Only support string";
inline constexpr char kOnlySupportArrayBuffer[] = "Only support arraybuffer";

// Sets `gbk`, then `utf8`, through the globalSetter. Their functions are plain host functions
// run in the script host worker; each conversion runs on a short-lived pool worker of its own and
// the script gets a promise. Decoding is lenient: bad input becomes U+FFFD. UI worker.
QCoro::Task<void> installCodecApis(base::Value globalSetter);

}  // namespace quenlo::script
