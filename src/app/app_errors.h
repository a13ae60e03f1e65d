#pragma once

#include "base/errors.h"

namespace quenlo::app {

using base::FormatError;
using base::RangeError;
using base::StateError;
using base::TypeError;

}  // namespace quenlo::app
