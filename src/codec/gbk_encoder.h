#pragma once

#include <QByteArray>
#include <QStringView>

namespace quenlo::codec {

// Text -> GBK bytes. Stateless: one shared instance serves every caller, on any thread at once.
class GbkEncoder {
public:
    // The instance every caller shares; made on first use, never changed.
    static const GbkEncoder& shared();

    // The GBK bytes of the whole text; never fails. Code units up to 0x7F become one byte, code
    // units of the table two (lead byte first), anything else the two bytes A7 F6. A surrogate,
    // high or low, is taken with the unit after it as one character outside the Basic
    // Multilingual Plane and becomes A7 F6, even when it is unpaired: a lone low surrogate swallows
    // the next unit. Builds this thread's encode table on its first code unit above 0x7F.
    QByteArray encodeGbk(QStringView text) const;
};

}  // namespace quenlo::codec
