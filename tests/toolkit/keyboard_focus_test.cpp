#include "toolkit/keyboard_focus.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quenlo::toolkit {
namespace {

// A window of three buttons over a tall scrolled column with one more button far down.
class KeyboardFocusTest : public testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 300);
        auto* column = new QVBoxLayout(&window);
        for (QPushButton*& b : buttons) {
            b = new QPushButton(QStringLiteral("button"));
            column->addWidget(b);
        }
        auto* content = new QWidget;
        content->setFixedSize(260, 1000);
        deep = new QPushButton(QStringLiteral("deep"), content);
        deep->setGeometry(20, 40, 120, 40);
        area = new QScrollArea;
        area->setWidget(content);
        area->setFixedHeight(120);
        area->setFocusPolicy(Qt::NoFocus);
        column->addWidget(area);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        buttons[0]->setFocus(Qt::OtherFocusReason);
    }

    // The ring's place in the window once it has settled, or an empty rectangle.
    QRect ringBox() {
        QCoreApplication::processEvents();
        QWidget* ring = focus.ring();
        return ring != nullptr ? ring->geometry() : QRect();
    }
    QRect boxOf(QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }

    KeyboardFocus focus;
    QWidget window;
    QPushButton* buttons[3] = {};
    QPushButton* deep = nullptr;
    QScrollArea* area = nullptr;
};

TEST_F(KeyboardFocusTest, TabAndBacktabRingTheControlInTheHighlightColour) {
    EXPECT_EQ(ringBox(), QRect()) << "focus given by the program shows no ring";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), buttons[1]);
    EXPECT_EQ(ringBox(), boxOf(buttons[1]));
    EXPECT_EQ(focus.ringedWidget(), buttons[1]);
    // The ring is the highlight colour along the control's edge, and lets the middle show.
    const QImage drawn = focus.ring()->grab().toImage();
    const QColor highlight = buttons[1]->palette().color(QPalette::Highlight);
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 0).rgb(), highlight.rgb());
    EXPECT_EQ(drawn.pixelColor(0, drawn.height() / 2).rgb(), highlight.rgb());
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).alpha(), 0);

    QTest::keyClick(buttons[1], Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), buttons[0]);
    EXPECT_EQ(ringBox(), boxOf(buttons[0]));
}

TEST_F(KeyboardFocusTest, NoRingForAClickAProgramOrAControlThatTabSkips) {
    QTest::keyClick(buttons[0], Qt::Key_Tab);
    ASSERT_NE(ringBox(), QRect());
    // A click moves the focus: no ring, not even when the program then hands out Tab focus.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), buttons[2]);
    EXPECT_EQ(ringBox(), QRect());
    buttons[0]->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringBox(), QRect());
    // After a key, the program's own focus (a page taking the keys) still shows none.
    QTest::keyClick(buttons[0], Qt::Key_Tab);
    ASSERT_NE(ringBox(), QRect());
    buttons[2]->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(ringBox(), QRect());
    // A control that takes the focus only by click is never ringed.
    QTest::keyClick(buttons[2], Qt::Key_Tab);
    ASSERT_NE(ringBox(), QRect());
    buttons[1]->setFocusPolicy(Qt::ClickFocus);
    buttons[1]->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringBox(), QRect());
}

TEST_F(KeyboardFocusTest, TheRingFollowsAScrollAndIsCutToTheShownPart) {
    // The keyboard in use; the focus goes on down the chain, as Tab takes it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    deep->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringBox(), boxOf(deep));
    const QRect viewport = boxOf(area->viewport());
    ASSERT_TRUE(viewport.contains(boxOf(deep)));
    // Scrolled half out of the view: the ring moves along and shows only inside the viewport.
    area->verticalScrollBar()->setValue(60);
    EXPECT_EQ(ringBox(), boxOf(deep));
    const QRect shown = focus.ring()->mask().boundingRect().translated(ringBox().topLeft());
    EXPECT_EQ(shown, boxOf(deep) & viewport);
    EXPECT_LT(shown.height(), deep->height());
    // Scrolled out of sight: no ring; back: the ring again.
    area->verticalScrollBar()->setValue(400);
    EXPECT_EQ(ringBox(), QRect());
    area->verticalScrollBar()->setValue(0);
    EXPECT_EQ(ringBox(), boxOf(deep));
    // The focus leaves: the ring goes.
    delete deep;
    EXPECT_EQ(ringBox(), QRect());
}

TEST_F(KeyboardFocusTest, ReturnAndEnterPressTheFocusedButton) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},      {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 1},  // as the button itself has it
        {Qt::Key_Return, Qt::ControlModifier, 0}, {Qt::Key_Return, Qt::ShiftModifier, 0},
        {Qt::Key_A, Qt::NoModifier, 0},
    };
    auto* tool = new QToolButton(&window);
    tool->setFocusPolicy(Qt::StrongFocus);
    tool->show();
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(buttons[1]), static_cast<QAbstractButton*>(tool)}) {
        for (const Case& c : cases) {
            button->setFocus(Qt::OtherFocusReason);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(button, c.key, c.modifiers);
            if (c.clicks > 0)
                (void)QTest::qWaitFor([&] { return clicked.size() >= c.clicks; }, 2000);
            else
                QTest::qWait(300);  // longer than a pressed button's animation
            EXPECT_EQ(clicked.size(), c.clicks) << button->metaObject()->className() << " key "
                                                << c.key << " modifiers " << c.modifiers;
        }
    }
    // A disabled button stays unpressed.
    buttons[1]->setFocus(Qt::OtherFocusReason);
    buttons[1]->setEnabled(false);
    QSignalSpy clicked(buttons[1], &QAbstractButton::clicked);
    QTest::keyClick(buttons[1], Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_EQ(clicked.size(), 0);
}

}  // namespace
}  // namespace quenlo::toolkit
