#include "codec/gbk_decoder.h"

#include "codec/format_error.h"
#include "codec/gbk_tables.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quenlo::codec {

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;
// The byte-order mark read as a GBK pair; it is dropped, not decoded.
constexpr unsigned kByteOrderMarkCode = 0xFEFF;

// The state of one conversion after the ASCII run. The text is sized for the whole input up
// front (no byte yields more than one code unit), so it never grows, and is cut to what was
// written at the end.
struct GbkDecodeSink {
    bool allowMalformed;
    QString text;
    char16_t* const begin;
    char16_t* out;
    // A lead byte that was the last byte of the input, or -1.
    int pendingLead = -1;
    // This thread's decode table, fetched on the first lookup.
    const GbkDecodeTable* table = nullptr;

    GbkDecodeSink(bool allow, qsizetype capacity)
        : allowMalformed(allow),
          text(capacity, Qt::Uninitialized),
          begin(reinterpret_cast<char16_t*>(text.data())),
          out(begin) {}

    void append(char16_t unit) { *out++ = unit; }
    QString take() {
        // Two-byte codes leave the buffer up to half unused; give that memory back.
        text.truncate(out - begin);
        text.squeeze();
        return std::move(text);
    }
};

void decodeGbkChunk(GbkDecodeSink& sink, const QByteArray& bytes, qsizetype start, qsizetype end) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype i = start;
    while (i < end) {
        const unsigned char lead = data[i];
        if (lead <= 0x7F) {
            sink.append(lead);
            ++i;
            continue;
        }
        if (i + 1 == end) {
            sink.pendingLead = lead;
            return;
        }
        // The byte after a lead belongs to it whatever its value, an ASCII byte included.
        const unsigned char trail = data[i + 1];
        i += 2;
        if (((lead << 8) | trail) == kByteOrderMarkCode) continue;
        if (!sink.table) sink.table = &gbkDecodeTable();
        if (const char16_t unit = sink.table->unitOf(lead, trail)) {
            sink.append(unit);
        } else if (sink.allowMalformed) {
            sink.append(kReplacementCharacter);
        } else {
            const unsigned code = (lead << 8) | trail;
            throw FormatError(QStringLiteral("Bad GBK encoding 0x") + QString::number(code, 16),
                              base::Value(std::int64_t(code)));
        }
    }
}

void finishGbkDecode(GbkDecodeSink& sink, const QByteArray& bytes, qsizetype end) {
    if (sink.pendingLead < 0) return;
    if (!sink.allowMalformed)
        throw FormatError(QStringLiteral("Unfinished GBK octet sequence"), base::Value(bytes), end);
    sink.append(kReplacementCharacter);
    sink.pendingLead = -1;
}

}  // namespace

qsizetype asciiRunLength(QByteArrayView bytes, qsizetype end) {
    Q_ASSERT(end >= 0 && end <= bytes.size());
    const char* data = bytes.data();
    qsizetype i = 0;
    // Eight bytes at a time: the run ends in the first word with a high bit set.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (; i + 8 <= end; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if (const std::uint64_t high = word & kHighBits) {
            if constexpr (std::endian::native == std::endian::little)
                return i + std::countr_zero(high) / 8;
            else
                return i + std::countl_zero(high) / 8;
        }
    }
    while (i < end && static_cast<unsigned char>(data[i]) <= 0x7F) ++i;
    return i;
}

QString GbkDecoder::decodeGbk(const QByteArray& bytes) const {
    const qsizetype end = bytes.size();
    const qsizetype ascii = asciiRunLength(bytes, end);
    if (ascii == end) return QString::fromLatin1(bytes.constData(), end);
    GbkDecodeSink sink(m_allowMalformed, end);
    for (qsizetype k = 0; k < ascii; ++k) sink.append(static_cast<unsigned char>(bytes[k]));
    decodeGbkChunk(sink, bytes, ascii, end);
    finishGbkDecode(sink, bytes, end);
    return sink.take();
}

}  // namespace quenlo::codec
