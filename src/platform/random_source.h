#pragma once

#include <QtGlobal>

#include <random>

namespace quenlo::platform {

// Source of random numbers handed to code that needs chance (ids, shuffles), so that tests can
// give a seeded one. Used on the thread that owns it.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly chosen integer in [0, bound); bound must be positive.
    virtual quint32 nextBelow(quint32 bound) = 0;
};

// Mersenne twister seeded by the caller (tests) or from the system's entropy (default).
class SeededRandomSource final : public RandomSource {
public:
    SeededRandomSource() : m_engine(std::random_device{}()) {}
    explicit SeededRandomSource(quint32 seed) : m_engine(seed) {}
    quint32 nextBelow(quint32 bound) override;

private:
    std::mt19937 m_engine;
};

}  // namespace quenlo::platform
