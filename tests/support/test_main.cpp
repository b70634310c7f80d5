#include "dialogs.h"
#include "held_waits.h"
#include "modal_watch.h"
#include "operation.h"
#include "test_support.h"
#include "watchdog.h"

#include <QApplication>
#include <QDialog>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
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

// Fails the running test for each broken rule of the waits (held_waits.h: a wait that nothing answered
// for, one begun after its window closed or while a window was made, a wait's answer not asked, a modal
// window shown outside the box functions), once per rule and place of the test.
class BrokenWaitRules : public ::testing::EmptyTestEventListener {
public:
    BrokenWaitRules() {
        cardlink::setWaitFaultHook([this](const cardlink::WaitFault& wait) {
            // A modal window shown outside the box functions has no answer given ahead: it is closed
            // once it runs, so that the test goes on to its end instead of waiting for ever.
            if (wait.fault.startsWith(QLatin1String("was shown outside")))
                QTimer::singleShot(0, [] {
                    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                        modal->reject();
                });
            const QString key = wait.fault + QLatin1Char('\n') + wait.place;
            if (m_places.contains(key)) return;
            m_places.insert(key);
            ADD_FAILURE() << wait.what.toStdString() << " " << wait.fault.toStdString() << "; called from:\n"
                          << wait.place.toStdString();
        });
    }

private:
    void OnTestStart(const ::testing::TestInfo&) override { m_places.clear(); }
    QSet<QString> m_places;
};

} // namespace

// Every test program runs with a QApplication on the offscreen platform and with a settings
// directory of its own, so that no test reads or writes the user's real settings. A box that nothing
// answered and that the test does not expect to meet fails the test at once (testsupport::RealBoxes,
// testsupport::ExpectedBoxes);
// so does every broken rule of the waits (held_waits.h), in every build. A test that cannot go on fails
// within a minute, saying where it stopped (watchdog.h). An operation a click starts runs where it
// stands (operation.h).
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new BrokenWaitRules);
    testsupport::startWatchdog();
    shell::watchModalWindows();
    // A click returns once the operation it started has ended, so that a test asserts what it did; a test
    // of operations running free says so itself.
    shell::Operation::setStartsHere([] { return true; });
    return RUN_ALL_TESTS();
}
