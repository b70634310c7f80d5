// A printout to a PDF file that cannot be written, from every window that prints, printed as the user
// prints: the file chosen in the printer box, then the window's print key or menu item. Each window
// says which file was not saved and the system's reason, and what stood at the path stays as it was.
// (The tests run as root, whom a folder or file without write permission does not stop; a folder in
// the file's place, a missing folder, a file size limit and a full disk stop everyone.)

#include "program_fixture.h"

#include "dialogs.h"
#include "failing_files.h"
#include "program_windows.h"
#include "status_pictures.h"
#include "test_support.h"
#include "window_registry.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using shell::windowRegistry;
using testsupport::ProgramFixture;
namespace dialogs = shell::dialogs;

namespace {

class PrintoutFailuresTest : public ProgramFixture {
public:
    // The window of that name, opened from the main window's menu item when it is not open yet.
    QWidget* fromMain(const char* name, const char* item) {
        if (QWidget* w = windowRegistry().find(QString::fromLatin1(name))) return w;
        testsupport::chooseMenuItem(&window(), item);
        settle();
        return windowRegistry().find(QString::fromLatin1(name));
    }

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        registerProgramWindows(windowRegistry());
        service::setPictureFolder(testsupport::buildDir());
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        service::setPictureFolder({});
    }
};

// A window that prints: how the user opens it and how he prints from it.
struct PrintingWindow {
    const char* name;
    std::function<QWidget*(PrintoutFailuresTest&)> open;
    std::function<void(QWidget*)> print;
};

const PrintingWindow kWindows[] = {
    {"presets list", [](PrintoutFailuresTest& t) { return t.fromMain("frmSettings", "mnuDatabase"); },
     [](QWidget* w) {
         QTest::keyClick(testsupport::namedChild<QComboBox>(w, QStringLiteral("cboPresets")), Qt::Key_P,
                         Qt::ControlModifier | Qt::ShiftModifier);
     }},
    {"card status", [](PrintoutFailuresTest& t) { return t.fromMain("frmStatus", "mnuParams"); },
     [](QWidget* w) { testsupport::chooseMenuItem(w, "mnuPrintStatusDigCard"); }},
    {"pinout",
     [](PrintoutFailuresTest& t) -> QWidget* {
         if (QWidget* w = windowRegistry().find(QStringLiteral("imCardPinout"))) return w;
         QWidget* status = t.fromMain("frmStatus", "mnuParams");
         if (status == nullptr) return nullptr;
         QTest::mouseClick(testsupport::namedChild<QWidget>(status, QStringLiteral("imCard")),
                           Qt::LeftButton);
         testsupport::settle();
         return windowRegistry().find(QStringLiteral("imCardPinout"));
     },
     [](QWidget* w) { testsupport::chooseMenuItem(w, "mnuPrintPinout"); }},
    {"monitor info", [](PrintoutFailuresTest& t) { return t.fromMain("frmReadEEMon", "mnuReadMonInfo"); },
     [](QWidget* w) { testsupport::chooseMenuItem(w, "mnuPrint"); }},
};

// A way a file's writing fails. arrange makes the write of the printout in `folder` fail and gives the
// file's path and what keeps it failing (nothing: the way cannot be made here).
struct Arranged {
    QString pdf;
    std::shared_ptr<void> keeps;
};
struct Failure {
    const char* name;
    std::function<Arranged(const QDir& folder)> arrange;
    const char* reason;
};

const QByteArray kOldPrintout("%PDF-1.4 an old printout");

const Failure kFailures[] = {
    {"a folder in the file's place",
     [](const QDir& folder) -> Arranged {
         const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
         return {pdf, folder.mkdir(QStringLiteral("out.pdf")) ? std::make_shared<int>() : nullptr};
     },
     "Filename refers to a directory"},
    {"a missing folder",
     [](const QDir& folder) -> Arranged {
         return {folder.filePath(QStringLiteral("no/such/folder/out.pdf")), std::make_shared<int>()};
     },
     "No such file or directory"},
    {"a file size limit",
     [](const QDir& folder) -> Arranged {
         const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
         if (!testsupport::putFile(pdf, kOldPrintout)) return {pdf, nullptr};
         return {pdf, std::make_shared<testsupport::FileSizeLimit>(64)};
     },
     "File too large"},
    {"a full disk",
     [](const QDir& folder) -> Arranged {
         const QString full = folder.filePath(QStringLiteral("full"));
         const QString pdf = QDir(full).filePath(QStringLiteral("out.pdf"));
         if (!folder.mkdir(QStringLiteral("full"))) return {pdf, nullptr};
         auto disk = std::make_shared<testsupport::FullFolder>(full);
         if (!disk->mounted() || !testsupport::putFile(pdf, kOldPrintout)) return {pdf, nullptr};
         disk->fill();
         return {pdf, disk};
     },
     "No space left on device"},
};

// What stands at a path: a folder, nothing, or a file's bytes.
QByteArray standing(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return "(folder)";
    return info.exists() ? testsupport::fileContents(path) : QByteArray("(nothing)");
}

} // namespace

TEST_F(PrintoutFailuresTest, aPrintoutThatCannotBeWrittenNamesItsFileAndTheReason) {
    for (const PrintingWindow& printing : kWindows) {
        QWidget* w = printing.open(*this);
        ASSERT_NE(w, nullptr) << printing.name;
        for (const Failure& failure : kFailures) {
            SCOPED_TRACE(std::string(printing.name) + ", " + failure.name);
            QTemporaryDir folder;
            ASSERT_TRUE(folder.isValid());
            Arranged arranged = failure.arrange(QDir(folder.path()));
            if (!arranged.keeps) {
                // A file system may not be mounted here.
                EXPECT_STREQ(failure.name, "a full disk");
                continue;
            }
            const QByteArray before = standing(arranged.pdf);
            dialogs::clear();
            dialogs::answerNextPrinter(arranged.pdf);
            {
                // The box that tells of it takes its safe answer.
                const testsupport::ExpectedBoxes told(
                    {QStringLiteral("The printout is not saved to file %1. %2").arg(arranged.pdf, failure.reason)});
                printing.print(w);
                settle();
            }
            EXPECT_EQ(standing(arranged.pdf), before);
            arranged.keeps.reset();

            const QList<dialogs::Shown> shown = dialogs::shown();
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(
                shown[0].text,
                QStringLiteral("The printout is not saved to file %1. %2").arg(arranged.pdf, failure.reason));
            EXPECT_EQ(shown[0].title, "Trivelm");
            EXPECT_EQ(shown[0].buttons, shell::MsgButtons::OkCancel);
        }
    }
}
