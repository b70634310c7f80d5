// What the two laser editors do alike, driven as the user drives them: the window takes the laser
// settings as the card's device when it gets the focus, File "&Close" closes it and keeps its
// position under its own name, and a card lost during File "&Save Serial#" ends the save with the
// window.

#include "laser_sim_fixture.h"

#include "laser_windows.h"
#include "settings_store.h"
#include "twips.h"

#include <QPointer>
#include <QTest>

namespace lasertest {
namespace {

TEST_F(LaserSimTest, eitherEditorClosesFromItsFileMenuAndStoresItsPlace) {
    laser::registerLaserWindows();
    cardlink::state().Connected = false;
    for (const char* name : {"frmLaser", "frmLaserOmron"}) {
        SCOPED_TRACE(name);
        QPointer<QWidget> editor = testsupport::openWindow(QString::fromLatin1(name));
        ASSERT_TRUE(editor);
        testsupport::settle();

        editor->move(controls::twipsToPixels(QPoint(1200, 600)));
        testsupport::chooseMenuItem(editor, "mnuClose");
        testsupport::settle();
        EXPECT_TRUE(editor.isNull());
        EXPECT_FALSE(shell::windowRegistry().isLoaded(QString::fromLatin1(name)));
        EXPECT_EQ(shell::SettingsStore().value(QString::fromLatin1(name), QStringLiteral("Layout")),
                  QStringLiteral("1200,600"));
    }
}

TEST_F(LaserSimTest, aCardLostDuringSaveSerialEndsTheSaveWithTheWindow) {
    laser::registerLaserWindows();
    for (const char* name : {"frmLaser", "frmLaserOmron"}) {
        SCOPED_TRACE(name);
        expectLostCardEnds(QString::fromLatin1(name),
                           [](QWidget* editor) { testsupport::chooseMenuItem(editor, "mnuSaveN"); });
        // No status is shown on the closed window ("OK" or "Failure" would stay for 2000 ms).
        EXPECT_FALSE(clock.pauses().contains(2000));
    }
}

} // namespace
} // namespace lasertest
