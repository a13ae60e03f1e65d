/*
 * Forwards whole conversions to the shared encoder or to a decoder made for the call, keeping no
 * conversion state itself.
 */
#include "codec/gbk_codec.h"

namespace quenlo::codec {

const GbkCodec& GbkCodec::shared() {
    static const GbkCodec codec(false);
    return codec;
}

QByteArray GbkCodec::encode(QStringView text) const {
    return encoder().encodeGbk(text);
}

QString GbkCodec::decode(const QByteArray& bytes, bool replaceMalformed) const {
    return GbkDecoder(replaceMalformed).decodeGbk(bytes);
}

}  // namespace quenlo::codec
