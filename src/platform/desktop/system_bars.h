#pragma once

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>

namespace quenlo::platform {

enum class Brightness { Light, Dark };

// How the system bars sit against the app: edge-to-edge (drawn over the app) or hidden until the
// user swipes (immersive sticky, the player's full screen).
enum class SystemUiMode { EdgeToEdge, ImmersiveSticky };

// The look asked of the status and navigation bars. Platforms that have no such bars (the
// desktops) only record it.
struct BarsStyle {
    QColor navigationBarColor;
    Brightness navigationBarIconBrightness = Brightness::Dark;
    bool navigationBarContrastEnforced = false;
    QColor statusBarColor;
    Brightness statusBarBrightness = Brightness::Light;
    Brightness statusBarIconBrightness = Brightness::Dark;
    bool operator==(const BarsStyle&) const = default;
};

// The system bars and the platform's brightness. On Linux the brightness is that of the
// application palette as the platform gives it (a dark window colour means dark): the one seen
// when the bars are made, then each palette the platform gives while the app has set none of its
// own; a palette the app sets is never taken for the platform's. Requests for the bars are
// recorded for readers such as tests. One per app, made by the start-up code before the app
// sets a palette; UI thread.
class SystemBars : public QObject {
    Q_OBJECT
public:
    explicit SystemBars(QObject* parent = nullptr);
    ~SystemBars() override;

    Brightness platformBrightness() const;
    // The one brightness-change callback; setting it replaces the previous one. Called on every
    // change of the platform's palette whose brightness differs from the last one seen.
    void setBrightnessChangedCallback(std::function<void()> callback);

    void setSystemUiMode(SystemUiMode mode) { m_mode = mode; }
    void setOverlayStyle(const BarsStyle& style) { m_style = style; }
    std::optional<SystemUiMode> requestedMode() const { return m_mode; }
    std::optional<BarsStyle> requestedStyle() const { return m_style; }

    // The brightness that a palette stands for.
    static Brightness brightnessOfPalette(const class QPalette& palette);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_callback;
    Brightness m_lastBrightness;  // the platform's, as last seen
    std::optional<SystemUiMode> m_mode;
    std::optional<BarsStyle> m_style;
};

}  // namespace quenlo::platform
