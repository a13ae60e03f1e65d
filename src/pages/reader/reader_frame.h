#pragma once

// What the novel and the comic reader share around their content: the slide-away top bar with
// the back arrow and the title, the scroll area with its edge pull at both ends, the tap layer
// (tap and double tap), the two side chapter buttons, arrow-key scrolling, and the loading and
// failure views. The chapter logic is the frame's ReaderSession; a reader page adds its content
// and its own rules. UI thread; the frame owns its session and views.

#include "pages/reader/data/reader_session.h"
#include "pages/reader/reader_services.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace quenlo::app {
class EmptyStateView;
class LoadingRow;
}  // namespace quenlo::app

namespace quenlo::toolkit {
class DragScroller;
class GestureRecognizer;
}  // namespace quenlo::toolkit

namespace quenlo::pages::reader {

class SlideAwayBar;

class ReaderFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 40;
    static constexpr int kContentTop = 56;  // the content keeps clear of the bar by this much
    static constexpr int kSideButton = 100;
    static constexpr int kScrollMs = 300;

    ~ReaderFrame() override;

    ReaderSession& session() { return *m_session; }
    const ReaderSession& session() const { return *m_session; }
    QScrollArea* scrollArea() const { return m_scroll; }
    SlideAwayBar* topBar() const { return m_topBar; }
    QToolButton* backButton() const { return m_back; }
    QString titleText() const;
    // The marquee stands in for the label while the title is wider than its place.
    bool titleScrolls() const;
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QWidget* loadingView() const;
    app::EmptyStateView* failureView() const { return m_failure; }
    QLabel* pullIndicator() const { return m_pull; }
    toolkit::DragScroller* dragScroller() const { return m_drag; }
    toolkit::GestureRecognizer* gestures() const { return m_gestures; }

    double pixels() const;
    double maxExtent() const;
    double viewportHeight() const;
    // A scroll of 300 ms, or a jump.
    void scrollAnimatedTo(double offset);
    void jumpTo(double offset);
    bool isScrolling() const { return m_scrollAnimation.state() == QAbstractAnimation::Running; }

protected:
    ReaderFrame(ReaderSession::Kind kind, app::EventChannelGetter channel,
                const ReaderServices& services, QWidget* parent);
    // Called once by the page's constructor, after its own members exist.
    void setContent(QWidget* content);
    void startSession() { m_session->start(); }
    void setTitle(const QString& title);
    // The page's colours: background (the bar at 90 %) and foreground (texts and icons).
    void setColours(QColor background, QColor foreground, QColor sideIcons);
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }
    int topInset() const { return m_services.topInset; }
    const ReaderServices& services() const { return m_services; }
    QWidget* barActions() const { return m_actions; }

    virtual void onTap(QPointF) {}
    virtual void onScrolled(double) {}
    virtual void onScrollEnded() {}
    // The arrow up and down steps (key down; repeat).
    virtual double arrowStep(bool repeat) const = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showLoadState(ReaderLoadState state);
    void placeSideButtons(double shown);
    void placeOverlays();
    void showPull(int distance);

    ReaderServices m_services;
    ReaderSession* m_session;
    QColor m_background;
    QColor m_foreground;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_stack = nullptr;  // the scroll area's widget: loading, failure or content
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_loading;
    app::EmptyStateView* m_failure = nullptr;
    SlideAwayBar* m_topBar = nullptr;
    QWidget* m_barBody = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_marquee = nullptr;
    QWidget* m_titleBox = nullptr;
    QWidget* m_actions = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QVariantAnimation m_sideSlide;
    double m_sideShown = 0;  // 0 out of view .. 1 in place
    QLabel* m_pull = nullptr;
    toolkit::DragScroller* m_drag = nullptr;
    toolkit::GestureRecognizer* m_gestures = nullptr;
    QVariantAnimation m_scrollAnimation;
};

}  // namespace quenlo::pages::reader
