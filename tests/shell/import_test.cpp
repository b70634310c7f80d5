// "Import &Monitor File": a monitor data file written into the simulated card's monitor data buffer.

#include "program_fixture.h"

#include "device_link.h"
#include "dialogs.h"
#include "frmWait.h"
#include "module_state.h"
#include "test_support.h"
#include "device_link_probe.h"

#include <QFile>
#include <QProgressBar>

using namespace shell;
using testsupport::ProgramFixture;

namespace {

// The notice over the main window while the data go to the card.
constexpr char kLoadingNotice[] = "Loading. Wait a minute...";

// Fixture for the import tests: the stored port setting goes in before startProgram so the program
// starts with the card connected, which is why a failed write later finds Connected cleared.
class ImportTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        // Unwritten card bytes keep 0xEE, so a 128-byte import can be told apart from the
        // untouched upper half. Clearing frames drops the start-up traffic, so only the import's
        // frames are compared.
        sim.edid().fill('\xEE');
        sim.clearFrames();
        dialogs::clear();
    }

    // Writes size bytes of the data() pattern to a file named after its size, for example
    // monitor128.bin. The path is returned even when opening fails; only the expectation records
    // that failure.
    QString file(int size) {
        const QString path = dir.filePath(QString("monitor%1.bin").arg(size));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data(size));
        return path;
    }
    // A fixed, repeatable byte pattern in which byte i is the low byte of i*5+1: byte 0 is 1, byte
    // 2 is 11, and byte 51 wraps to 0.
    static QByteArray data(int size) {
        QByteArray b;
        for (int i = 0; i < size; ++i)
            b.append(static_cast<char>(i * 5 + 1));
        return b;
    }

    // Both dialog answers are queued before the menu action fires, because the file dialog and
    // then the confirmation take their answers from the queue in that order. settle() lets the
    // whole operation run to completion.
    void import(const QString& path, MsgAnswer confirm = MsgAnswer::Ok) {
        dialogs::answerNextFile(path);
        dialogs::answerNextMessage(confirm);
        action("mnuFile2Mem")->trigger();
        settle();
    }
};

} // namespace

// SetUp runs once per test, so each size resets the buffer, the frame log and the dialog record
// itself.
TEST_F(ImportTest, aFileIsWrittenChunkByChunkIntoTheMonitorData) {
    for (int size : {128, 256}) {
        SCOPED_TRACE(size);
        sim.edid().fill('\xEE');
        sim.clearFrames();
        dialogs::clear();
        const QString path = file(size);
        QList<int> progress;
        bool busyLook = true;
        // Each frame the card receives samples the busy look. The wait window must exist with a
        // maximum of 14, and the notice must be shown at the top left with its text. One frame
        // that misses any of this makes busyLook false for good.
        auto watch =
            QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord&) {
                const frmWait* wait = waitWindow();
                busyLook = busyLook && wait != nullptr && wait->ProgBar()->maximum() == 14 &&
                           shown("txtMsg") && child<QWidget>("txtMsg")->pos() == QPoint(0, 0) &&
                           text("txtMsg") == kLoadingNotice;
                if (wait != nullptr) progress << wait->ProgBar()->value();
            });
        {
            const testsupport::ExpectedBoxes loaded({"File : " + path + " is loaded to the Trivelm."});
            import(path);
        }
        QObject::disconnect(watch);

        // Each 128-byte half is sent as four 24-byte chunks followed by two 16-byte chunks (4*24 +
        // 2*16 = 128). The second half repeats the same offsets plus 128.
        const int offsets[] = {0, 24, 48, 72, 96, 112, 128, 152, 176, 200, 224, 240};
        // Six chunks per 128 bytes: size 128 gives 6 chunks and size 256 gives 12.
        const int chunks = size / 128 * 6;
        QList<QByteArray> frames;
        QList<int> numbers;
        for (int k = 0; k < chunks; ++k) {
            // A frame is "WRM2", the offset byte, 77, then the slice. For example, k = 4 is 16
            // bytes from offset 96, and k = 10 is 24 bytes from offset 224.
            frames << QByteArray("WRM2") + testsupport::bytes({offsets[k], 77}) +
                          data(size).mid(offsets[k], k % 6 < 4 ? 24 : 16);
            // The bar reads k+1 when frame k arrives, so it has already stepped before each chunk
            // goes out.
            numbers << k + 1;
        }
        QList<QByteArray> received;
        for (const cardsim::FrameRecord& f : sim.frames())
            received << f.bytes;
        EXPECT_EQ(received, frames);
        // A 128-byte file fills the first half only; the other 128 bytes must still be 0xEE.
        EXPECT_EQ(sim.edid(), data(size) + QByteArray(256 - size, '\xEE'));
        EXPECT_TRUE(busyLook);
        EXPECT_EQ(progress, numbers);

        const QList<dialogs::Shown> asked = dialogs::shown();
        ASSERT_EQ(asked.size(), 3);
        EXPECT_EQ(asked[0].kind, dialogs::Kind::OpenFile);
        EXPECT_EQ(asked[0].text, "Import Data from ");
        EXPECT_EQ(asked[1].text, "You are about to load the file to Trivelm");
        EXPECT_EQ(asked[1].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(asked[2].text, "File : " + path + " is loaded to the Trivelm.");
        // Once the import is done, the notice is hidden, the wait window is gone and the transport
        // is closed again.
        EXPECT_FALSE(shown("txtMsg"));
        EXPECT_EQ(waitWindow(), nullptr);
        EXPECT_FALSE(cardlink::DeviceLinkProbe::transport(program->link()).isOpen());
    }
}

// Only the sizes 128 and 256 are accepted. Each refusal ends after the file dialog, so the queued
// confirmation answer is never consumed.
TEST_F(ImportTest, filesOfOtherSizesAreRefusedWithNothingWritten) {
    for (int size : {0, 127, 129}) {
        SCOPED_TRACE(size);
        dialogs::clear();
        const QString path = file(size);
        import(path);
        EXPECT_EQ(dialogs::shownMessages(),
                  QStringList({"Couldn't import this file : " + path + ". It is not valid."}));
    }
    dialogs::clear();
    import(dir.path()); // not a file at all
    EXPECT_EQ(dialogs::shownMessages(),
              QStringList({"Couldn't import this file : " + dir.path() + ". It is not valid."}));
    dialogs::clear();
    import(dir.filePath("gone.bin"));
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    // Only the prefix is checked, because the rest of the read-failure message is not pinned down
    // here.
    EXPECT_TRUE(
        dialogs::shownMessages()[0].startsWith("Couldn't read this file : " + dir.filePath("gone.bin")));
    EXPECT_TRUE(sim.frames().isEmpty());
}

TEST_F(ImportTest, cancelInTheDialogOrAtTheQuestionWritesNothing) {
    // An empty path stands for Cancel in the file dialog, so only that one dialog is shown and no
    // question follows.
    dialogs::answerNextFile(QString());
    action("mnuFile2Mem")->trigger();
    EXPECT_EQ(dialogs::shown().size(), 1);
    import(file(128), MsgAnswer::Cancel);
    EXPECT_EQ(dialogs::shownMessages(), QStringList({"You are about to load the file to Trivelm"}));
    EXPECT_TRUE(sim.frames().isEmpty());
    EXPECT_FALSE(shown("txtMsg"));
    EXPECT_EQ(waitWindow(), nullptr);
}

TEST_F(ImportTest, aFailedWriteStopsTheImportWithAMessage) {
    const QString path = file(256);
    // Pointing the transport at a device path that does not exist makes the card writes fail.
    // Clearing the clock keeps only the pauses recorded during this import.
    cardlink::DeviceLinkProbe::transport(program->link()).setDevice(dir.filePath("unplugged"));
    clock.clear();
    {
        const testsupport::ExpectedBoxes failed(
            {"Couldn't load the file : " + path + ". Writing to the Trivelm failed."});
        import(path);
    }
    EXPECT_EQ(dialogs::shownMessages(),
              QStringList({"You are about to load the file to Trivelm",
                           "Couldn't load the file : " + path + ". Writing to the Trivelm failed."}));
    EXPECT_FALSE(clock.pauses().contains(500)); // no chunk's pause: the first chunk only
    // A failed write also drops the card connection.
    EXPECT_FALSE(cardlink::state().Connected);
    EXPECT_FALSE(shown("txtMsg"));
    EXPECT_EQ(waitWindow(), nullptr);
}
