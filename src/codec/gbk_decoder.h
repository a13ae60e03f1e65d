#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quenlo::codec {

// GBK bytes -> text. A decoder carries only its flag, fixed when it is made, and keeps nothing
// between conversions, so any thread may use one; callers usually make a new one per conversion.
class GbkDecoder {
public:
    explicit GbkDecoder(bool allowMalformed = false) : m_allowMalformed(allowMalformed) {}

    // true: each two-byte code without a mapping, and a lead byte that ends the input, becomes
    // one U+FFFD. false: the first of them stops the conversion with a FormatError.
    bool allowMalformed() const { return m_allowMalformed; }

    // The text of the whole input. The leading run of bytes up to 0x7F is taken in one step (and
    // is the whole result when it is the whole input). After it, a byte up to 0x7F is one
    // character and any other byte is a lead that takes the next byte with it, whatever that is;
    // the pair FE FF gives nothing. Refusals (FormatError, only without allowMalformed):
    //   "Bad GBK encoding 0x<code in lower-case hex>", source: the code as an integer, no offset;
    //   "Unfinished GBK octet sequence", source: the input, offset: the input's length.
    // A failed conversion returns nothing of what it decoded. Builds this thread's decode table
    // on the first two-byte code that needs a lookup.
    QString decodeGbk(const QByteArray& bytes) const;

private:
    bool m_allowMalformed;
};

// The number of leading bytes among the first `end` (0 <= end <= bytes.size()) that lie in 0 to
// 0x7F: the index of the first byte above 0x7F, or `end` when there is none.
qsizetype asciiRunLength(QByteArrayView bytes, qsizetype end);

}  // namespace quenlo::codec
