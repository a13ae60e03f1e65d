#pragma once

#include <vector>

namespace quenlo::platform {

enum class DeviceOrientation { PortraitUp, PortraitDown, LandscapeLeft, LandscapeRight };

// The system's preferred screen orientations. A phone turns its screen to one of them; the
// desktops have no screen rotation, so this stand-in keeps the latest preference for whoever asks
// and changes nothing on the screen. UI thread.
class ScreenOrientations {
public:
    void setPreferredOrientations(std::vector<DeviceOrientation> orientations) {
        m_preferred = std::move(orientations);
        ++m_requests;
    }
    // Empty until a preference is set: every orientation allowed.
    const std::vector<DeviceOrientation>& preferred() const { return m_preferred; }
    int requestCount() const { return m_requests; }

private:
    std::vector<DeviceOrientation> m_preferred;
    int m_requests = 0;
};

}  // namespace quenlo::platform
