// The test-pattern windows: their transitions as tables, the stacked bars of "&Test Bars", and the
// phase pattern one device pixel per column.

#include "program_fixture.h"

#include "frmTest.h"
#include "frmTestC.h"
#include "frmTestG.h"
#include "module_state.h"
#include "shell_state.h"
#include "test_bars.h"
#include "test_support.h"
#include "twips.h"
#include "window_registry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace shell;
using testsupport::ProgramFixture;

TEST(TestBarRules, phasePatternTransitions) {
    using enum PhaseBarMove;
    // Each row gives, for one bar state, the step expected from a double click and from a release.
    // With the stacked bars, states 0 and 1 toggle between the full screen (1) and the stripe (0).
    // Alone, a release counts 1 to 2 to 3, then closes from 3, while a double click always fills
    // the screen and sets state 2.
    const struct {
        bool allBars;
        int state;
        PhaseBarStep doubleClick;
        PhaseBarStep release; // Space or a mouse button
    } cases[] = {
        {true, 0, {FullScreen, 1}, {FullScreen, 1}},     {true, 1, {BackToStripe, 0}, {BackToStripe, 0}},
        {true, 2, {BackToStripe, 0}, {BackToStripe, 0}}, {false, 0, {FullScreen, 2}, {Stay, 0}},
        {false, 1, {FullScreen, 2}, {Stay, 2}},          {false, 2, {FullScreen, 2}, {Stay, 3}},
        {false, 3, {FullScreen, 2}, {Close, 0}},         {false, 4, {FullScreen, 2}, {Close, 0}},
        {false, 5, {FullScreen, 2}, {Stay, 5}},
    };
    // SCOPED_TRACE names the mode and state, so a failing row can be told apart from the others.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.allBars ? "all bars, " : "alone, ") << "state " << c.state);
        EXPECT_EQ(phaseBarStep(c.allBars, c.state, PhaseBarInput::DoubleClick), c.doubleClick);
        EXPECT_EQ(phaseBarStep(c.allBars, c.state, PhaseBarInput::Release), c.release);
    }
}

// Whether a click on the colour bar closes it depends on both the state and where the click lands.
// For example, state 0 closes only beside the picture, and state 5 closes in neither place.
TEST(TestBarRules, colourBarClicks) {
    const struct {
        int state;
        bool besideCloses;
        bool onPictureCloses;
    } cases[] = {{0, true, false}, {1, true, true}, {5, false, false}, {11, true, true}, {15, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(colorBarCloses(c.state, ColorBarPlace::BesideThePicture), c.besideCloses) << c.state;
        EXPECT_EQ(colorBarCloses(c.state, ColorBarPlace::OnThePicture), c.onPictureCloses) << c.state;
    }
}

// Renders the phase window at three device pixel ratios and requires strict white/black
// alternation per device pixel column, so scaling must not merge or stretch columns.
TEST(TestBarRules, thePhasePatternHasOneDevicePixelPerColumn) {
    for (qreal ratio : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(ratio);
        frmTest window;
        window.resize(40, 10);
        // At ratio 1.5 the image is qCeil(60) by qCeil(15) device pixels. The red fill makes any
        // column the window leaves unpainted fail the colour check.
        QImage shot(QSize(qCeil(40 * ratio), qCeil(10 * ratio)), QImage::Format_RGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::red);
        window.render(&shot);
        // Only the top and bottom device rows are checked. Even columns must be white and odd ones
        // black, which gives 30 of each at ratio 1.5.
        for (int y : {0, shot.height() - 1})
            for (int x = 0; x < shot.width(); ++x)
                ASSERT_EQ(shot.pixel(x, y), x % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                    << x << "," << y;
    }
}

namespace {

// Each test here starts with the program already running. The helpers read the registry, which
// holds only the windows currently loaded.
class TestBarsTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        startProgram();
    }
    // Looks a bar up by its class's kName and returns it as that class.
    template <typename T> T* bar() { return windowRegistry().findAs<T>(QString::fromLatin1(T::kName)); }
    QRect screen() { return window().screen()->geometry(); }
    // The fixed order frmTest, frmTestC, frmTestG lets the list be compared with one literal.
    QStringList barsOpen() {
        QStringList open;
        for (const char* name : {frmTest::kName, frmTestC::kName, frmTestG::kName})
            if (windowRegistry().isLoaded(name)) open << name;
        return open;
    }
};

} // namespace

TEST_F(TestBarsTest, theMenuStacksThreeStripesAtTheBottomAndRemovesThem) {
    shell::ShellState& st = shell::shellState();
    action("mnuTests")->trigger();
    EXPECT_TRUE(action("mnuTests")->isChecked());
    EXPECT_EQ(st.AllBarsMode, 1);
    ASSERT_EQ(barsOpen(), QStringList({"frmTest", "frmTestC", "frmTestG"}));
    const QRect test = bar<frmTest>()->frameGeometry();
    const QRect color = bar<frmTestC>()->frameGeometry();
    const QRect gray = bar<frmTestG>()->frameGeometry();
    // Each placed by frmTest's height h: frmTest at the bottom, the others 2 h and 3 h above it.
    const int h = test.height();
    EXPECT_EQ(test.bottom(), screen().bottom());
    EXPECT_EQ(color.top(), screen().bottom() + 1 - 2 * h);
    EXPECT_EQ(gray.top(), screen().bottom() + 1 - 3 * h);
    // The colour bar keeps a height of its own, converted from twips, not frmTest's h.
    EXPECT_EQ(color.height(), controls::twipsToPixels(900)); // their own heights
    const int width = window().screen()->availableGeometry().width();
    for (const QRect& r : {test, color, gray}) {
        EXPECT_EQ(r.left(), 0);
        EXPECT_EQ(r.width(), width);
    }
    EXPECT_EQ(bar<frmTestC>()->imPicT()->width(), width);
    // The stripe's place is kept in twips, converted from the bar's pixel frame.
    EXPECT_EQ(st.TestBarTop, controls::pixelsToTwips(test.top()));
    EXPECT_EQ(st.TestBarHeight, controls::pixelsToTwips(test.height()));

    action("mnuTests")->trigger();
    // settle lets queued events run before the bars are checked gone.
    settle();
    EXPECT_FALSE(action("mnuTests")->isChecked());
    EXPECT_EQ(st.AllBarsMode, 0);
    EXPECT_TRUE(barsOpen().isEmpty());
}

namespace {
// Closes the window of that name through the registry, as the link's error path closes every other
// window, in the first pass of events after it first shows.
class CloseOnceShown : public QObject {
public:
    explicit CloseOnceShown(const char* name) : m_name(QString::fromLatin1(name)) {
        // Filters every object in the application, because the named window does not exist yet
        // when the filter is built.
        qApp->installEventFilter(this);
    }
    bool closed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // m_posted limits this to one close, even if the window is shown again afterwards.
        if (event->type() == QEvent::Show && watched->objectName() == m_name && !m_posted) {
            m_posted = true;
            // A zero timer closes the window in a later pass of events, not inside its Show event.
            QTimer::singleShot(0, this, [this] {
                windowRegistry().close(m_name);
                closed = true;
            });
        }
        // Returning false passes the Show on, so the window still handles it.
        return false;
    }

private:
    QString m_name;
    bool m_posted = false;
};
} // namespace

// A bar closed while the stacked bars wait for the desktop to frame them ends the stacked bars: none
// is left standing, and the menu item is unchecked.
TEST_F(TestBarsTest, aBarClosedWhileTheStripesWaitEndsThem) {
    // Each name gets a fresh closer, whose filter only notices that name, and the run must start
    // from no bars open.
    for (const char* name : {frmTest::kName, frmTestG::kName}) {
        SCOPED_TRACE(name);
        const CloseOnceShown closer(name);
        action("mnuTests")->trigger();
        settle();
        ASSERT_TRUE(closer.closed);
        EXPECT_EQ(shell::shellState().AllBarsMode, 0);
        EXPECT_FALSE(action("mnuTests")->isChecked());
        EXPECT_TRUE(barsOpen().isEmpty());
    }
}

TEST_F(TestBarsTest, inTheStripeEveryClickTogglesTheFullScreenAndEscEndsIt) {
    action("mnuTests")->trigger();
    frmTest* test = bar<frmTest>();
    const QRect stripe = test->frameGeometry();
    // A double click: a release, the double click and a second release.
    QTest::mouseClick(test, Qt::LeftButton);
    QTest::mouseDClick(test, Qt::LeftButton);
    QTest::mouseRelease(test, Qt::LeftButton);
    EXPECT_EQ(test->frameGeometry(), screen());
    EXPECT_EQ(shell::shellState().PhaseBarState, 1);
    // Space is a release: from state 1 it returns the bar to its stripe and to state 0.
    QTest::keyClick(test, Qt::Key_Space);
    EXPECT_EQ(test->frameGeometry(), stripe);
    EXPECT_EQ(shell::shellState().PhaseBarState, 0);

    QTest::keyClick(test, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(barsOpen().isEmpty());
    EXPECT_EQ(shell::shellState().AllBarsMode, 0);
    EXPECT_FALSE(action("mnuTests")->isChecked());
}

TEST_F(TestBarsTest, besideTheConsoleTheClicksCountDownToClosing) {
    shell::ShellState& st = shell::shellState();
    // Beside the console: two clicks leave it where it is, the third closes it.
    auto* test = qobject_cast<frmTest*>(windowRegistry().window("frmTest"));
    test->show();
    st.PhaseBarState = 1;
    const QRect placed = test->frameGeometry();
    // The release steps state 1 to 2 and Space steps it to 3, leaving the frame where it is. The
    // right button's release then closes the bar from state 3 and resets the state to 0.
    QTest::mouseClick(test, Qt::LeftButton);
    QTest::keyClick(test, Qt::Key_Space);
    EXPECT_EQ(test->frameGeometry(), placed);
    EXPECT_EQ(st.PhaseBarState, 3);
    QTest::mouseClick(test, Qt::RightButton);
    settle();
    EXPECT_TRUE(barsOpen().isEmpty());
    EXPECT_EQ(st.PhaseBarState, 0);

    // Over the console: clicks do nothing, a double click still fills the screen and Esc closes it alone.
    test = qobject_cast<frmTest*>(windowRegistry().window("frmTest"));
    test->show();
    // In state 5 a release stays at 5, while a double click fills the screen and sets state 2.
    st.PhaseBarState = 5;
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_EQ(st.PhaseBarState, 5);
    QTest::mouseDClick(test, Qt::LeftButton);
    EXPECT_EQ(test->frameGeometry(), screen());
    EXPECT_EQ(st.PhaseBarState, 2);
    QTest::keyClick(test, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(barsOpen().isEmpty());
}

TEST_F(TestBarsTest, theColourBarsCloseByStateAndPlace) {
    const struct {
        int state;
        bool besideCloses;
        bool onPictureCloses;
    } cases[] = {{0, true, false}, {1, true, true}, {5, false, false}, {15, true, false}};
    for (const auto& c : cases) {
        for (bool onPicture : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "state " << c.state << (onPicture ? " on the picture" : " beside"));
            auto* color = qobject_cast<frmTestC*>(windowRegistry().window("frmTestC"));
            // Taller than its picture, so that a part of the window is not covered.
            color->resize(color->width(), color->imPicT()->height() + 20);
            color->show();
            shell::shellState().ColorBarState = c.state;
            if (onPicture)
                QTest::mouseClick(color->imPicT(), Qt::LeftButton);
            else
                QTest::mouseClick(color, Qt::LeftButton, {}, QPoint(5, color->height() - 5));
            settle();
            const bool closes = onPicture ? c.onPictureCloses : c.besideCloses;
            EXPECT_EQ(windowRegistry().isLoaded("frmTestC"), !closes);
            // A close resets the state to 0. Otherwise the state is left as it was set.
            EXPECT_EQ(shell::shellState().ColorBarState, closes ? 0 : c.state);
            // Closing after each pass means the next lookup gets a fresh window.
            windowRegistry().close("frmTestC");
            settle();
        }
    }
}

TEST_F(TestBarsTest, thePicturesAreShippedAndAMissingOneLeavesTheBarEmpty) {
    frmTestC color;
    color.loadPicture(QDir(testsupport::buildDir()).filePath("colorC.bmp"));
    ASSERT_FALSE(color.imPicT()->pixmap().isNull());
    const QImage bars = color.imPicT()->pixmap().toImage();
    // The left and right ends of the top row differ, so a picture of one flat colour fails.
    EXPECT_NE(bars.pixel(0, 0), bars.pixel(bars.width() - 1, 0));
    frmTestG gray;
    gray.loadPicture(QDir(testsupport::buildDir()).filePath("colorG.bmp"));
    EXPECT_FALSE(gray.impicT()->pixmap().isNull());

    gray.loadPicture(dir.filePath("nothing.bmp"));
    EXPECT_TRUE(gray.impicT()->pixmap().isNull());
}
