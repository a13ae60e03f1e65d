#include "codec/gbk_encoder.h"

#include "codec/gbk_tables.h"

#include <memory>

namespace quenlo::codec {

namespace {

// The private-use cell written for every character without a GBK code.
constexpr std::uint16_t kReplacementCode = 0xA7F6;

bool isSurrogate(char16_t unit) {
    return (unit & 0xF800) == 0xD800;
}

}  // namespace

const GbkEncoder& GbkEncoder::shared() {
    static const GbkEncoder encoder;
    return encoder;
}

QByteArray GbkEncoder::encodeGbk(QStringView text) const {
    const qsizetype n = text.size();
    if (n == 0) return {};
    // No unit gives more than two bytes, so one buffer of 2n never grows; the bytes written are
    // copied out once at the end.
    const auto buffer = std::make_unique_for_overwrite<char[]>(2 * n);
    char* const out = buffer.get();
    const char16_t* const units = text.utf16();
    const GbkEncodeTable* table = nullptr;
    qsizetype p = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t unit = units[i];
        if (unit <= 0x7F) {
            out[p++] = char(unit);
            ++i;
            continue;
        }
        std::uint16_t code = kReplacementCode;
        if (isSurrogate(unit)) {
            i += 2;
        } else {
            if (!table) table = &gbkEncodeTable();
            if (const std::uint16_t found = table->codeOf(unit)) code = found;
            ++i;
        }
        out[p++] = char(code >> 8);
        out[p++] = char(code & 0xFF);
    }
    return QByteArray(out, p);
}

}  // namespace quenlo::codec
