// The laser serial number box, driven by keys and the box's paste, against the simulated card.

#include "laser_serial.h"
#include "laser_sim_fixture.h"
#include "operation.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

namespace lasertest {
namespace {

using laser::LaserSerial;

// The window's status display, shown at once.
cardlink::LinkTask<void> statusShown() {
    co_return;
}

// The field's steps as the editor's handlers await them.
shell::Op readInto(LaserSerial* serial, bool* read) {
    *read = co_await serial->readAtOpening();
}
shell::Op saveInto(LaserSerial* serial, bool* saved) {
    *saved = co_await serial->save();
}

class LaserSerialTest : public LaserSimTest {
protected:
    void SetUp() override {
        LaserSimTest::SetUp();
        // A code shorter than five characters ends its frame only by the silence after it: the write's
        // pause must outlast the card's end-of-frame gap by far, also on a busy machine.
        clock.pauseScale = 0.2;
        window = std::make_unique<QWidget>();
        box = new QLineEdit(window.get());
        box->setObjectName(QStringLiteral("txtSerial"));
        next = new QLineEdit(window.get());
        next->move(0, 40);
        serial = new LaserSerial(box, {.setBusy = [this](bool busy) { busyCalls << busy; },
                                       .showStatus =
                                           [this](const QString& text) {
                                               statuses << text;
                                               return statusShown();
                                           }});
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        box->setFocus();
    }
    void TearDown() override {
        window.reset();
        LaserSimTest::TearDown();
    }

    // The field's steps run as an operation of the window's.
    bool readAtOpening() {
        bool read = false;
        testsupport::runOperation(window.get(), [this, &read] { return readInto(serial, &read); });
        return read;
    }
    bool save() {
        bool saved = false;
        testsupport::runOperation(window.get(), [this, &saved] { return saveInto(serial, &saved); });
        return saved;
    }

    void type(const QString& keys) { QTest::keyClicks(box, keys); }
    void paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        box->paste();
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* box = nullptr;
    QLineEdit* next = nullptr;
    LaserSerial* serial = nullptr;
    QList<bool> busyCalls;
    QStringList statuses;
};

TEST_F(LaserSerialTest, typingPassesLettersAndDigitsAsCapitalsOnly) {
    box->clear();
    type(QStringLiteral("ab1"));
    EXPECT_EQ(box->text(), QStringLiteral("AB1"));
    // A blank, punctuation, Enter and the clipboard shortcuts type nothing.
    QApplication::clipboard()->setText(QStringLiteral("9"));
    type(QStringLiteral(" -.,"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("AB1"));
    QTest::keyClick(box, Qt::Key_Backspace);
    type(QStringLiteral("z23"));
    EXPECT_EQ(box->text(), QStringLiteral("ABZ23"));
    // A sixth character is taken back.
    type(QStringLiteral("4"));
    EXPECT_EQ(box->text(), QStringLiteral("ABZ23"));
    EXPECT_EQ(serial->LastSerialText(), QStringLiteral("ABZ23"));
    // Tab leaves the box.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(box->text(), QStringLiteral("ABZ23"));
}

TEST_F(LaserSerialTest, lengthRuleFallsBackToTheLastAcceptedText) {
    // The initial text was never accepted: a sixth character empties the box.
    EXPECT_EQ(box->text(), QStringLiteral("HHHHH"));
    EXPECT_TRUE(serial->LastSerialText().isEmpty());
    box->end(false);
    type(QStringLiteral("X"));
    EXPECT_TRUE(box->text().isEmpty());

    type(QStringLiteral("K7"));
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(serial->LastSerialText(), QStringLiteral("K")); // the last text before the box was empty

    const struct {
        QString pasted;
        QString shown;
    } cases[] = {
        {QStringLiteral("123456"), QStringLiteral("K")},              // too long
        {QStringLiteral("\u03A9\u4E2D"), QStringLiteral("K")},        // not one byte each
        {QStringLiteral("a-b \u00E9"), QStringLiteral("a-b \u00E9")}, // pasted text is not filtered
    };
    for (const auto& c : cases) {
        box->clear();
        paste(c.pasted);
        EXPECT_EQ(box->text(), c.shown) << c.pasted.toStdString();
    }
}

TEST_F(LaserSerialTest, readsTheSerialAtOpening) {
    sim.laserSerial() = "SN042";
    EXPECT_TRUE(readAtOpening());
    EXPECT_EQ(box->text(), QStringLiteral("SN042"));
    EXPECT_EQ(frames(), QList<QByteArray>{rdee(88)});

    sim.setFault(Fault::Silence, 0, 1);
    EXPECT_FALSE(readAtOpening());
    EXPECT_TRUE(box->text().isEmpty());
}

TEST_F(LaserSerialTest, saveReportsOkOnlyWhenTheCardGivesTheSerialBack) {
    enum class Card { Stores, Silent, ShortReply, Changes };
    const struct {
        QString text;
        Card card;
        bool saved;
    } cases[] = {
        {QStringLiteral("AB123"), Card::Stores, true},
        {QStringLiteral("AB"), Card::Stores, true}, // the card pads a shorter code
        {QString(), Card::Stores, false},           // nothing written, nothing confirmed
        {QStringLiteral("AB123"), Card::Silent, false},
        {QStringLiteral("AB123"), Card::ShortReply, false},
        {QStringLiteral("AB123"), Card::Changes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(static_cast<int>(c.card)));
        sim.clearFrames();
        busyCalls.clear();
        statuses.clear();
        sim.laserSerial() = "00001";
        box->setText(c.text);
        if (c.card == Card::Silent) faultOnRequest(rdee(88), Fault::Silence);
        if (c.card == Card::ShortReply) faultOnRequest(rdee(88), Fault::Short, 8); // header + 2 characters
        if (c.card == Card::Changes)
            QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, box,
                             [this](const cardsim::FrameRecord& f) {
                                 if (f.bytes == rdee(88)) sim.laserSerial() = "ZZ999";
                             });

        EXPECT_EQ(save(), c.saved);
        EXPECT_EQ(frames(), (QList<QByteArray>{wree(88, c.text.toLatin1()), rdee(88)}));
        EXPECT_EQ(box->text(), c.saved ? c.text : QStringLiteral("00000"));
        EXPECT_EQ(statuses, QStringList{c.saved ? QStringLiteral("OK") : QStringLiteral("Failure")});
        EXPECT_EQ(busyCalls, (QList<bool>{true, false}));
        QObject::disconnect(&sim, &cardsim::CardSimulator::frameReceived, box, nullptr);
    }
}

} // namespace
} // namespace lasertest
