#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quenlo::platform {

// SIGTERM and SIGINT (a logout, Ctrl-C) end the program through its normal end instead of killing
// it: the signal handler only writes a byte into a pipe, whose reading end a QSocketNotifier
// watches on the event loop, and there `end` runs (the program asks its event loop to quit, so
// the pages go and save what they hold as at any other end). A second signal while that end runs
// ends the process at once, by the signal's own default action.
//
// Thread: made and destroyed on the UI thread; one alive at a time in the process. Destroying it
// gives both signals back their default action.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int signal)> end, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readSignal();

    std::function<void(int)> m_end;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace quenlo::platform
