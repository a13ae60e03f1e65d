/*
 * Expands constant lists of pairs into direct-indexed arrays, one of each kind per thread, filled
 * on first lookup; the IsBuilt queries read the same slots without filling them.
 */
#include "codec/gbk_tables.h"

#include "codec/gbk_table_data.h"

#include <memory>

namespace quenlo::codec {

namespace {

// One table of each kind per thread, made on the first lookup in that thread.
template <class Table>
std::unique_ptr<const Table>& threadSlot() {
    thread_local std::unique_ptr<const Table> slot;
    return slot;
}

template <class Table>
const Table& threadTable() {
    auto& slot = threadSlot<Table>();
    if (!slot) slot = std::make_unique<const Table>();
    return *slot;
}

}  // namespace

GbkDecodeTable::GbkDecodeTable() {
    // The list is flat, a code followed by its unit, hence the step of two. Code 0x8140 lands at
    // index 0x140, and codes not listed keep the 0 that means no mapping.
    for (int i = 0; i < 2 * kGbkDecodePairCount; i += 2)
        m_units[kGbkDecodePairs[i] - kFirstCode] = char16_t(kGbkDecodePairs[i + 1]);
}

GbkEncodeTable::GbkEncodeTable() {
    for (int i = 0; i < 2 * kGbkEncodePairCount; i += 2)
        m_codes[kGbkEncodePairs[i]] = kGbkEncodePairs[i + 1];
}

const GbkDecodeTable& gbkDecodeTable() {
    return threadTable<GbkDecodeTable>();
}
const GbkEncodeTable& gbkEncodeTable() {
    return threadTable<GbkEncodeTable>();
}

bool gbkDecodeTableIsBuilt() {
    return threadSlot<GbkDecodeTable>() != nullptr;
}
bool gbkEncodeTableIsBuilt() {
    return threadSlot<GbkEncodeTable>() != nullptr;
}

}  // namespace quenlo::codec
