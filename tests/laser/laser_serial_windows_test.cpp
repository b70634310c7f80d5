// The laser serial number in both laser editors, opened as the main window opens them and driven by
// the keyboard: the box, then File "&Save Serial#".

#include "frmLaser.h"
#include "frmLaserOmron.h"
#include "laser_sim_fixture.h"
#include "laser_windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace lasertest {
namespace {

struct Editor {
    const char* name;
};
const Editor kEditors[] = {{laser::frmLaser::kName}, {laser::frmLaserOmron::kName}};

class LaserSerialWindowsTest : public LaserSimTest {
protected:
    void SetUp() override {
        LaserSimTest::SetUp();
        // A code shorter than five characters ends its frame only by the silence after it: the write's
        // pause must outlast the card's end-of-frame gap by far, also on a busy machine.
        clock.pauseScale = 0.2;
    }

    // Opens the editor with a card and waits for its opening read of the serial number.
    QWidget* open(const Editor& editor) {
        laser::registerLaserWindows();
        cardlink::state().Connected = true;
        window = testsupport::openWindow(QString::fromLatin1(editor.name));
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return nullptr;
        box = testsupport::namedChild<QLineEdit>(window, QStringLiteral("txtSerial"));
        EXPECT_TRUE(testsupport::pumpUntil([&] { return box->text() != QStringLiteral("HHHHH"); }));
        settle();
        sim.clearFrames();
        return window;
    }
    void close() {
        if (window) window->close();
        settle();
    }

    // Types into the serial box over whatever it holds.
    void typeSerial(const QString& keys) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, keys);
    }
    // File, Save Serial# by the keyboard: Alt+F opens the menu, S chooses the item.
    void saveSerialByKeys() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
        ASSERT_TRUE(testsupport::pumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
        settle();
    }
    QString status() { return testsupport::namedChild<QLineEdit>(window, QStringLiteral("txtMsg"))->text(); }

    QPointer<QWidget> window;
    QLineEdit* box = nullptr;
};

TEST_F(LaserSerialWindowsTest, aBlankSerialOpensAsAnEmptyBoxThatTakesWhatIsTyped) {
    for (const Editor& editor : kEditors) {
        SCOPED_TRACE(editor.name);
        sim.laserSerial() = QByteArray(5, '\0');
        ASSERT_NE(open(editor), nullptr);
        EXPECT_EQ(box->text().size(), 0);

        // The box looks empty: the user clicks into it and types.
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, QStringLiteral("ab1"));
        EXPECT_EQ(box->text(), QStringLiteral("AB1"));
        saveSerialByKeys();
        EXPECT_EQ(frames(), (QList<QByteArray>{wree(88, "AB1"), rdee(88)}));
        EXPECT_EQ(box->text(), QStringLiteral("AB1"));
        EXPECT_EQ(status(), QStringLiteral("OK"));
        close();
    }
}

TEST_F(LaserSerialWindowsTest, aShorterSerialIsConfirmedOnlyWhenTheCardDroppedTheOldOnesTail) {
    // What the card holds when "AB" is read back after it was written over "AB123"; nothing: what the
    // card makes of the write itself.
    const struct {
        const char* card;
        QByteArray holds;
        QString box;
        QString status;
    } cases[] = {
        {"fills with blanks", {}, QStringLiteral("AB"), QStringLiteral("OK")},
        {"fills with zero bytes", QByteArray("AB\0\0\0", 5), QStringLiteral("AB"), QStringLiteral("OK")},
        {"keeps the old tail", QByteArray("AB123"), QStringLiteral("00000"), QStringLiteral("Failure")},
        {"keeps part of it", QByteArray("AB 23"), QStringLiteral("00000"), QStringLiteral("Failure")},
    };
    for (const Editor& editor : kEditors)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(editor.name) + ", the card " + c.card);
            sim.laserSerial() = "AB123";
            ASSERT_NE(open(editor), nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("AB123"));
            const QByteArray holds = c.holds;
            auto connection = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                                               [this, holds](const cardsim::FrameRecord& f) {
                                                   if (!holds.isEmpty() && f.bytes == rdee(88))
                                                       sim.laserSerial() = holds;
                                               });
            typeSerial(QStringLiteral("ab"));
            saveSerialByKeys();
            QObject::disconnect(connection);
            EXPECT_EQ(frames(), (QList<QByteArray>{wree(88, "AB"), rdee(88)}));
            EXPECT_EQ(box->text(), c.box);
            EXPECT_EQ(status(), c.status);
            close();
        }
}

// Save Serial#, chosen with the mouse, writes the box's text one byte a character: what is left as the
// card's serial number was shown goes as the bytes the card gave, so each "?" standing for a control byte
// goes back as that byte, and what the card held behind a zero byte (not shown) is not written. Saved
// again, the box's text goes the same way.
TEST_F(LaserSerialWindowsTest, saveSerialWritesTheBoxsTextWithTheCardsBytesForWhatItShows) {
    const QByteArray control = bytes({0x41, 0x07, 0x9F, 0xE9, 0x5A});
    const struct {
        const char* card;
        QByteArray holds;
        QList<Qt::Key> keys; // after a click into the box and End
        QByteArray sent;
        QString box;
        bool saved;
    } cases[] = {
        // An empty box sends the command alone, which the card does not confirm.
        {"blank", QByteArray(5, '\0'), {}, {}, QString(), false},
        {"zero-padded", QByteArray("AB1\0\0", 5), {}, "AB1", QStringLiteral("AB1"), true},
        {"control bytes", control, {}, control, QString::fromLatin1("A??\xE9Z"), true},
        {"control bytes, the last rubbed out",
         control,
         {Qt::Key_Backspace},
         control.left(4),
         QString::fromLatin1("A??\xE9"),
         true},
        {"control bytes, the last rubbed out and typed again",
         control,
         {Qt::Key_Backspace, Qt::Key_Z},
         control,
         QString::fromLatin1("A??\xE9Z"),
         true},
        {"control bytes, the first rubbed out",
         control,
         {Qt::Key_Home, Qt::Key_Delete},
         control.mid(1),
         QString::fromLatin1("??\xE9Z"),
         true},
        {"control bytes, a new code typed",
         control,
         {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace,
          Qt::Key_A, Qt::Key_B, Qt::Key_1},
         "AB1",
         QStringLiteral("AB1"),
         true},
        {"a zero byte in the middle", QByteArray("AB\0CD", 5), {}, "AB", QStringLiteral("AB"), true},
        {"all FF", QByteArray(5, '\xFF'), {}, QByteArray(5, '\xFF'), QString(5, QChar(0xFF)), true},
        {"ending in a blank, the blank rubbed out",
         "ABCD ",
         {Qt::Key_Backspace},
         "ABCD",
         QStringLiteral("ABCD"),
         true},
    };
    for (const Editor& editor : kEditors)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(editor.name) + ", the card's serial: " + c.card);
            sim.laserSerial() = c.holds;
            ASSERT_NE(open(editor), nullptr);
            if (!c.keys.isEmpty()) {
                QTest::mouseClick(box, Qt::LeftButton);
                QTest::keyClick(box, Qt::Key_End);
                for (Qt::Key key : c.keys)
                    QTest::keyClick(box, key);
            }
            EXPECT_EQ(box->text(), c.box);
            testsupport::chooseMenuItem(window, "mnuSaveN");
            settle();
            EXPECT_EQ(frames(), (QList<QByteArray>{wree(88, c.sent), rdee(88)}));
            EXPECT_EQ(box->text(), c.saved ? c.box : QStringLiteral("00000"));
            EXPECT_EQ(status(), c.saved ? QStringLiteral("OK") : QStringLiteral("Failure"));

            // A confirmed serial is the card's again; after a failure the box's "00000" is typed text.
            sim.clearFrames();
            testsupport::chooseMenuItem(window, "mnuSaveN");
            settle();
            EXPECT_EQ(frames(), (QList<QByteArray>{wree(88, c.saved ? c.sent : "00000"), rdee(88)}));
            close();
        }
}

} // namespace
} // namespace lasertest
