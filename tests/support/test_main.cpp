#include "dialogs.h"
#include "operation.h"
#include "test_support.h"
#include "watchdog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* kindOf(shell::dialogs::Kind kind) {
    switch (kind) {
    case shell::dialogs::Kind::Message:
        return "message box";
    case shell::dialogs::Kind::Input:
        return "input box";
    case shell::dialogs::Kind::OpenFile:
        return "open-file box";
    case shell::dialogs::Kind::SaveFile:
        return "save-file box";
    case shell::dialogs::Kind::Printer:
        break;
    }
    return "box";
}

} // namespace

// Every test program runs with a QApplication on the offscreen platform and with a settings
// directory of its own, so that no test reads or writes the user's real settings. A box that nothing
// answered and that the test does not expect to meet fails the test at once (testsupport::RealBoxes,
// testsupport::ExpectedBoxes). A test that cannot go on fails within a minute, saying where it stopped
// (watchdog.h). A click returns once the operation it started has ended (testsupport::untilEnded).
int main(int argc, char** argv) {
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::dialogs::setRealDialogCheck([](const shell::dialogs::Shown& box) {
        if (testsupport::RealBoxes::mayRun(box.text)) return true;
        if (testsupport::ExpectedBoxes::expects(box.text)) return false;
        if (box.kind == shell::dialogs::Kind::Printer)
            ADD_FAILURE() << "nothing answered the printer box (it took Cancel)";
        else
            ADD_FAILURE() << "nothing answered the " << kindOf(box.kind) << " \"" << box.text.toStdString()
                          << "\" titled \"" << box.title.toStdString() << "\" (it took its safe answer)";
        return false;
    });
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::startWatchdog();
    // A click returns once the operation it started has ended, so that a test asserts what it did; a test
    // of operations running free says so itself.
    shell::Operation::setStartHook([](shell::Operation* op) { testsupport::untilEnded(op); });
    return RUN_ALL_TESTS();
}
