#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace quenlo::script {

// The module request cells that the script host waits on while the UI worker loads a module's
// text. A cell is 8 bytes of native memory holding its own address while the request is open,
// then the address of a NUL-terminated UTF-8 copy of the text, or -1. The board lets the UI side
// answer every open request with -1 when it shuts down, so the host never waits for an answer
// that cannot come. Shared by both workers; every member is thread-safe.
class ModuleRequestBoard {
public:
    // Host side: a new open cell, or null when the board is closed (answer at once: not found).
    std::atomic<std::int64_t>* openCell();
    // Host side: blocks until the cell is answered, frees it, and returns the text (or nullopt).
    static std::optional<QString> waitAndTake(std::atomic<std::int64_t>* cell);
    // UI side: answers an open cell; ignored when the cell was answered already.
    void answer(std::int64_t cellAddress, const std::optional<QString>& text);
    // UI side: answers every open cell with -1 and refuses new ones.
    void closeAll();

private:
    std::mutex m_mutex;  // guards the fields below
    bool m_closed = false;
    std::unordered_set<std::int64_t> m_open;
};

}  // namespace quenlo::script
