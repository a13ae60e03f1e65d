#include "toolkit/frame_scheduler.h"

#include <algorithm>

namespace quenlo::toolkit {

FrameScheduler::FrameScheduler(const platform::Clock& clock, bool automatic, QObject* parent)
    : QObject(parent), m_clock(clock), m_automatic(automatic) {
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &FrameScheduler::advanceFrame);
}

FrameScheduler::~FrameScheduler() = default;

void FrameScheduler::add(FrameClient* client) {
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
    if (m_automatic && !m_timer.isActive()) m_timer.start();
}

void FrameScheduler::remove(FrameClient* client) {
    std::replace(m_clients.begin(), m_clients.end(), client, static_cast<FrameClient*>(nullptr));
}

void FrameScheduler::advanceFrame() {
    const qint64 t = now();
    // A client may add or remove clients from its frame: walk by index over a list whose removed
    // entries are null until the sweep below.
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (FrameClient* client = m_clients[i]) client->onFrame(t);
    std::erase(m_clients, nullptr);
    if (m_clients.empty()) m_timer.stop();
}

FrameScheduler& FrameScheduler::shared() {
    static FrameScheduler* scheduler = new FrameScheduler(platform::systemClock());
    return *scheduler;
}

}  // namespace quenlo::toolkit
