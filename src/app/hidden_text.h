#pragma once

#include "base/hidden_text.h"

namespace quenlo::app {

using base::decodeHiddenText;
using base::encodeHiddenText;

}  // namespace quenlo::app
