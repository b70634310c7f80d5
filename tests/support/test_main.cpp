#include "dialogs.h"
#include "held_waits.h"
#include "modal_watch.h"
#include "test_support.h"

#include <QApplication>
#include <QSet>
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

// Fails the running test for each wait that nothing answered for (no hold taken at its level, no
// scope of the program's own), once per place of the test.
class UnheldWaits : public ::testing::EmptyTestEventListener {
public:
    UnheldWaits() {
        cardlink::setUnheldWaitHook([this](const cardlink::UnheldWait& wait) {
            if (m_places.contains(wait.place)) return;
            m_places.insert(wait.place);
            ADD_FAILURE() << wait.what.toStdString()
                          << " ran without a hold on its window, in no scope of the program's own;"
                             " called from:\n"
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
// answered and that the test does not expect to meet fails the test at once (testsupport::RealBoxes);
// so does a wait without a hold on its window (held_waits.h), in every build.
int main(int argc, char** argv) {
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::dialogs::setRealDialogCheck([](const shell::dialogs::Shown& box) {
        if (testsupport::RealBoxes::mayRun(box.text)) return true;
        if (box.kind == shell::dialogs::Kind::Printer)
            ADD_FAILURE() << "nothing answered the printer box (it took Cancel)";
        else
            ADD_FAILURE() << "nothing answered the " << kindOf(box.kind) << " \"" << box.text.toStdString()
                          << "\" titled \"" << box.title.toStdString() << "\" (it took its safe answer)";
        return false;
    });
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnheldWaits);
    shell::watchModalWindows();
    return RUN_ALL_TESTS();
}
