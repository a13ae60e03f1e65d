/*
 * Runs the start sequence behind the splash page: show the stored poem, load the configuration,
 * wait out the rest of the display time, then hand over to the main page. start() queues
 * splashStart, a detached coroutine that holds the page and the navigator through guarded
 * pointers, as either can disappear while it is suspended. A poem that cannot be parsed or a
 * configuration that fails to load does not stop the sequence. Fetching the next poem runs beside
 * it and is not waited for.
 */
#include "app/shell/splash_page.h"

#include "app/app_enums.h"
#include "app/detached_task.h"
#include "app/settings_store.h"
#include "app/shell/shell_navigation.h"
#include "app/ui/list_status_views.h"
#include "app/ui/route_table.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "base/json.h"

#include <QCoro/QCoroTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace quenlo::app {

namespace {
constexpr qint64 kMinimumShowMs = 1200;
constexpr qint64 kSlowLoadMs = 1000;
constexpr qint64 kSlowLoadWaitMs = 200;
}  // namespace

namespace {

// One centred line that fades out at its end when it is too long for its box.
class FadingLineLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Text that fits is centred in plain ink. Longer text starts at the left edge instead, so that
    // its beginning stays readable, and is drawn with a gradient pen.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect box = contentsRect();
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const QColor ink = palette().color(foregroundRole());
        if (textWidth <= box.width()) {
            painter.setPen(ink);
            painter.drawText(box, Qt::AlignCenter, text());
            return;
        }
        constexpr int kFade = 48;
        // Ink stays solid up to 48 pixels before the right edge and reaches full transparency at
        // the edge: with box.right() at 379 the fade runs from 331 to 379. Left of the start the
        // gradient keeps its first colour.
        QLinearGradient fade(box.right() - kFade, 0, box.right(), 0);
        fade.setColorAt(0, ink);
        QColor clear = ink;
        clear.setAlpha(0);
        fade.setColorAt(1, clear);
        painter.setPen(QPen(QBrush(fade), 1));
        painter.setClipRect(box);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

}  // namespace

QCoro::Task<void> waitOnTimer(qint64 ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

ModuleName storedModule(std::int64_t lastModule) {
    // The range is tested before the cast, so a stored number such as 0, 5 or -3 gives video and
    // does not become a module outside the four.
    if (lastModule >= 1 && lastModule <= 4) return ModuleName(lastModule);
    return ModuleName::Video;
}

SplashPage::SplashPage(toolkit::Navigator* navigator, SettingsStore& settings,
                       const platform::Clock& clock, SplashSteps steps,
                       toolkit::FrameScheduler& frames, QWidget* parent)
    : QWidget(parent),
      m_navigator(navigator),
      m_settings(settings),
      m_clock(clock),
      m_steps(std::move(steps)) {
    setObjectName(QStringLiteral("splashPage"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    m_poem = new FadingLineLabel(this);
    m_poem->setObjectName(QStringLiteral("poemLine"));
    m_poem->setAlignment(Qt::AlignCenter);
    m_poem->setWordWrap(false);
    m_poem->setContentsMargins(20, 0, 20, 0);
    QFont poemFont = m_poem->font();
    poemFont.setPixelSize(20);
    m_poem->setFont(poemFont);
    // With the width ignored, a long poem cannot widen the page: the label takes the width the
    // column gives it, and paintEvent fades the rest.
    m_poem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_poem);
    column->addSpacing(30);
    m_status = new LoadingRow(QString(), 16, std::nullopt, std::nullopt, frames, this);
    // Hidden until it has a text, but keeping its place so the poem line does not move.
    QSizePolicy keep = m_status->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_status->setSizePolicy(keep);
    m_status->hide();
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addStretch(1);
}

void SplashPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on show and not in the constructor, because the page is not yet the content of a route
    // while it is being built. Showing it again just sets the same refusal once more.
    if (toolkit::Route* route = routeOf(m_navigator, this)) route->setWillPop([] { return false; });
}

void SplashPage::start() {
    // From the event loop: the route that holds the page is in place before the sequence can
    // replace it.
    QTimer::singleShot(0, this, [this] {
        runDetached(splashStart(QPointer<SplashPage>(this)), QStringLiteral("splash"));
    });
}

void SplashPage::setPoem(PoemRecord poem) {
    m_poemRecord = std::move(poem);
    // A poem without content gives an empty line, not an error.
    const QString text = m_poemRecord.content.value_or(QString());
    // One line, faded out at its end when too long: the elided form shows where it stops.
    m_poem->setText(text);
    m_poem->setToolTip(text);
}

void SplashPage::setStatus(const QString& text) {
    m_status->textLabel()->setText(text);
    m_status->setVisible(!text.isEmpty());
}

// Turns a failed load into a plain false for splashStart: a standard exception, including the one
// an empty step function throws when called, is logged and does not leave this method.
QCoro::Task<bool> SplashPage::loadConfiguration() {
    bool loaded = false;
    try {
        loaded = co_await m_steps.loadConfiguration();
    } catch (const std::exception& e) {
        base::logError(QStringLiteral("splash: configuration load failed: %1")
                           .arg(QString::fromUtf8(e.what())));
    }
    co_return loaded;
}

// The navigator, settings, clock and steps are copied or bound to local variables before the first
// suspension. After an await the page is tested before its members are used again.
QCoro::Task<void> SplashPage::splashStart(QPointer<SplashPage> page) {
    if (!page) co_return;
    const QPointer<toolkit::Navigator> navigator = page->m_navigator;
    SettingsStore& settings = page->m_settings;
    const platform::Clock& clock = page->m_clock;
    const SplashSteps steps = page->m_steps;
    // Taken before the stored poem is read, so that reading counts towards the minimum display
    // time too.
    const qint64 startMs = clock.epochMs();

    const QString stored = co_await settings.readSetting(SettingKey::StartWord, QString());
    if (!page) co_return;
    if (!stored.isEmpty()) {
        try {
            const base::Value decoded = base::parseJson(stored);
            // Valid JSON of another kind, such as a list, is treated like a parse error: it is
            // logged, the poem line stays empty and the sequence goes on.
            if (!decoded.isMap()) throw TypeError(QStringLiteral("the stored poem is not a map"));
            page->setPoem(PoemRecord::fromJson(decoded.toMap()));
        } catch (const std::exception& e) {
            base::logError(QStringLiteral("splash: stored poem unreadable: %1")
                               .arg(QString::fromUtf8(e.what())));
        }
    } else {
        page->setPoem({currentUiTexts().poem(), std::nullopt, std::nullopt});
    }
    if (steps.fetchStartPoem) runDetached(steps.fetchStartPoem(), QStringLiteral("start poem"));
    page->setStatus(currentUiTexts().loadApi());

    const bool loaded = co_await page->loadConfiguration();
    // The toast is the only consequence of a failed load here; the main page still opens after the
    // wait.
    if (!loaded && page) showToast(currentUiTexts().loadApiErr(), page);

    const qint64 elapsed = clock.epochMs() - startMs;
    // A load done after 300 ms waits 900 more, 1,200 in total; one that took 1,500 ms waits 200,
    // 1,700 in total. At exactly 1,000 ms both branches would give 200, so the wait does not jump
    // at the limit.
    const qint64 wait = elapsed > kSlowLoadMs ? kSlowLoadWaitMs : kMinimumShowMs - elapsed;
    if (page) page->m_lastWait = wait;
    co_await steps.wait(wait);

    ModuleName module = ModuleName::Video;
    try {
        // With nothing stored the default 1 gives video, the same module that a failed read leaves
        // in place.
        module =
            storedModule(co_await settings.readSetting(SettingKey::LastModule, std::int64_t(1)));
    } catch (const std::exception& e) {
        base::logError(QStringLiteral("splash: stored module unreadable: %1")
                           .arg(QString::fromUtf8(e.what())));
    }
    if (!navigator) co_return;
    // The main page's route looks up this key and expects a ModuleName; a plain number under it
    // would not be recognised there.
    RouteArgumentMap arguments{{QStringLiteral("default"), module}};
    navigator->replaceNamed(QStringLiteral("/appMain"), std::any(arguments));
}

}  // namespace quenlo::app
