/*
 * Draws bounded integers from the source's engine, advancing its state.
 */
#include "platform/random_source.h"

namespace quenlo::platform {

quint32 SeededRandomSource::nextBelow(quint32 bound) {
    Q_ASSERT(bound > 0);
    // Both ends are inclusive: bound 6 gives 0 to 5.
    return std::uniform_int_distribution<quint32>(0, bound - 1)(m_engine);
}

}  // namespace quenlo::platform
