#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QTimer>

#include <vector>

namespace quenlo::toolkit {

class FrameClient;

// Delivers animation frames: every client gets onFrame(now) on each frame, with the time of the
// scheduler's clock. An automatic scheduler runs frames from a 16 ms timer while it has clients;
// a manual one (tests, screenshots) runs one frame per advanceFrame(), after the test has moved
// its clock. UI thread; clients are not owned.
class FrameScheduler : public QObject {
    Q_OBJECT
public:
    explicit FrameScheduler(const platform::Clock& clock, bool automatic = true,
                            QObject* parent = nullptr);
    ~FrameScheduler() override;

    const platform::Clock& clock() const { return m_clock; }
    qint64 now() const { return m_clock.monotonicMs(); }
    void add(FrameClient* client);
    void remove(FrameClient* client);
    bool hasClients() const { return !m_clients.empty(); }
    // Runs one frame for every client now registered.
    void advanceFrame();

    // The app's scheduler over the system clock, made on first use.
    static FrameScheduler& shared();

private:
    const platform::Clock& m_clock;
    bool m_automatic;
    QTimer m_timer;
    std::vector<FrameClient*> m_clients;
};

// Something that wants frames while it runs.
class FrameClient {
public:
    virtual ~FrameClient() = default;
    virtual void onFrame(qint64 nowMs) = 0;
};

}  // namespace quenlo::toolkit
