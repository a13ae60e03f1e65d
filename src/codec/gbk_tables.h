#pragma once

#include <array>
#include <cstdint>

namespace quenlo::codec {

// The GBK mapping in the form the encoder and decoder read it: direct-indexed arrays, so that a
// lookup is one probe. Each thread builds its own copy from the constant lists of
// gbk_table_data.h on its first lookup and keeps it, unchanged, until the thread ends; no lock is
// taken and no table is shared between threads.

// Two-byte code (lead * 256 + trail) -> UTF-16 code unit: the 23,940 codes of lead 0x81-0xFE and
// trail 0x40-0x7E or 0x80-0xFE, nothing else.
class GbkDecodeTable {
public:
    GbkDecodeTable();

    // The code unit of `code`, or 0 when it has no mapping (no mapped code unit is below U+00A4).
    // Any integer may be asked.
    char16_t unitOf(std::int64_t code) const {
        return code >= kFirstCode && code <= 0xFFFF ? m_units[code - kFirstCode] : 0;
    }
    // The same for a lead byte 0x80-0xFF and any trail byte, without the range check.
    char16_t unitOf(unsigned char lead, unsigned char trail) const {
        return m_units[((lead << 8) | trail) - kFirstCode];
    }

private:
    static constexpr std::int64_t kFirstCode = 0x8000;
    std::array<char16_t, 0x10000 - kFirstCode> m_units{};
};

// UTF-16 code unit -> two-byte code: the decode mapping the other way round plus the 66
// private-use aliases of FE50-FE9F; 24,006 code units from U+00A4 to U+FFE5.
class GbkEncodeTable {
public:
    GbkEncodeTable();

    // The two-byte code of `unit`, or 0 when it has none.
    std::uint16_t codeOf(char16_t unit) const { return m_codes[unit]; }

private:
    std::array<std::uint16_t, 0x10000> m_codes{};
};

// This thread's table, built on the first call in the thread. The reference stays valid until
// the thread ends.
const GbkDecodeTable& gbkDecodeTable();
const GbkEncodeTable& gbkEncodeTable();

// Whether this thread has built its table yet; the conversions promise not to build a table they
// do not need.
bool gbkDecodeTableIsBuilt();
bool gbkEncodeTableIsBuilt();

}  // namespace quenlo::codec
