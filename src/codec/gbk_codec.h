#pragma once

#include "codec/gbk_decoder.h"
#include "codec/gbk_encoder.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace quenlo::codec {

// The GBK (code page 936) codec: the two-byte mapping of GB 18030-2000, plus 66 private-use
// aliases that are only ever written. Immutable once made, so any thread may use one; the
// program shares one instance (shared()). Only whole inputs are converted, never chunks.
class GbkCodec {
public:
    explicit GbkCodec(bool replaceMalformed = false) : m_replaceMalformed(replaceMalformed) {}

    // The program's instance, with replaceMalformed false; made on first use.
    static const GbkCodec& shared();

    QString name() const { return QStringLiteral("gbk"); }
    // How the codec's owner means bad bytes to be treated; decode() does not consult it.
    bool replaceMalformed() const { return m_replaceMalformed; }

    // GbkEncoder::encodeGbk of the shared encoder; never fails.
    QByteArray encode(QStringView text) const;
    // GbkDecoder::decodeGbk with a new decoder that allows malformed input exactly when
    // `replaceMalformed` is true; its FormatError reaches the caller unchanged.
    QString decode(const QByteArray& bytes, bool replaceMalformed = false) const;

    // The shared encoder, and a new decoder that refuses malformed input.
    const GbkEncoder& encoder() const { return GbkEncoder::shared(); }
    GbkDecoder decoder() const { return GbkDecoder(false); }

private:
    bool m_replaceMalformed;
};

}  // namespace quenlo::codec
