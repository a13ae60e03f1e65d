/*
 * Passes module texts to blocked waiters through heap-allocated atomic cells. openCell registers a
 * cell, waitAndTake sleeps on it and then frees it, and answer or closeAll fills it. The mutex
 * guards the set of open cells and the closed flag; waiting takes no lock, so an answer can get
 * in.
 */
#include "script/module_request_board.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace quenlo::script {

namespace {
// Distinct from a text pointer and from a pending cell's own address, since malloc's results are
// aligned and -1 is not.
constexpr std::int64_t kNotFound = -1;
}

std::atomic<std::int64_t>* ModuleRequestBoard::openCell() {
    std::lock_guard lock(m_mutex);
    if (m_closed) return nullptr;
    static_assert(sizeof(std::atomic<std::int64_t>) == 8 &&
                  std::atomic<std::int64_t>::is_always_lock_free);
    void* memory = std::malloc(8);
    // A cell holding its own address is still pending; no text allocated meanwhile can share that
    // address.
    auto* cell = new (memory) std::atomic<std::int64_t>(reinterpret_cast<std::int64_t>(memory));
    m_open.insert(reinterpret_cast<std::int64_t>(memory));
    return cell;
}

std::optional<QString> ModuleRequestBoard::waitAndTake(std::atomic<std::int64_t>* cell) {
    const auto self = reinterpret_cast<std::int64_t>(cell);
    std::int64_t value = cell->load(std::memory_order_acquire);
    while (value == self) {
        cell->wait(self, std::memory_order_acquire);
        value = cell->load(std::memory_order_acquire);
    }
    // The waiter frees the cell, so each cell may be waited on only once.
    cell->~atomic();
    std::free(cell);
    if (value == kNotFound) return std::nullopt;
    auto* text = reinterpret_cast<char*>(value);
    QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

void ModuleRequestBoard::answer(std::int64_t cellAddress, const std::optional<QString>& text) {
    std::lock_guard lock(m_mutex);
    // A second answer, or one after closeAll, stops here without touching a cell that may already
    // be freed.
    if (!m_open.erase(cellAddress)) return;
    std::int64_t value = kNotFound;
    if (text) {
        const QByteArray utf8 = text->toUtf8();
        auto* copy = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
        // The extra byte is the terminating NUL that fromUtf8 stops at; an empty text thus still
        // differs from not found.
        std::memcpy(copy, utf8.constData(), size_t(utf8.size()) + 1);
        value = reinterpret_cast<std::int64_t>(copy);
    }
    auto* cell = reinterpret_cast<std::atomic<std::int64_t>*>(cellAddress);
    cell->store(value, std::memory_order_release);
    cell->notify_all();
}

void ModuleRequestBoard::closeAll() {
    std::lock_guard lock(m_mutex);
    // Set under the lock openCell checks it with, so no cell can open later and wait forever.
    m_closed = true;
    for (std::int64_t address : m_open) {
        auto* cell = reinterpret_cast<std::atomic<std::int64_t>*>(address);
        cell->store(kNotFound, std::memory_order_release);
        cell->notify_all();
    }
    m_open.clear();
}

}  // namespace quenlo::script
