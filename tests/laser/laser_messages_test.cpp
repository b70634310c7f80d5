// The two laser editors' messages as the user reads them, each made to show by what the user clicks
// and chooses.

#include "laser_sim_fixture.h"

#include "command_gate.h"
#include "frmLaser.h"
#include "frmLaserOmron.h"

#include <QPushButton>
#include <QTest>

using lasertest::LaserSimTest;

// Each entry pairs a message with the clicks and menu choices that bring it up. The entries share
// the two editor pointers, so the Omron editor built in the third entry replaces the one from the
// second.
TEST_F(LaserSimTest, everyMessageOfBothEditorsReadsAsWritten) {
    std::unique_ptr<laser::frmLaser> old;
    std::unique_ptr<laser::frmLaserOmron> omron;
    // Each editor opens as the main window's laser menu opens it.
    testsupport::expectMessagesShown({
        {"No USB connection",
         [&] {
             // The link is marked down before the first editor is built, so its opening read and
             // Load both meet no card. The second entry does not set this flag again.
             cardlink::state().Connected = false;
             old = std::make_unique<laser::frmLaser>();
             old->show();
             {
                 // The guard lives only for the opening read and ends before any menu item is
                 // chosen.
                 const shell::HandlerRuns opening;
                 testsupport::runOperation(old.get(), [w = old.get()] { return w->readCardOnOpening(); });
             }
             testsupport::chooseMenuItem(old.get(), "mnuLoad");
         }},
        {"No USB connection",
         [&] {
             omron = std::make_unique<laser::frmLaserOmron>();
             omron->show();
             {
                 const shell::HandlerRuns opening;
                 testsupport::runOperation(omron.get(), [w = omron.get()] { return w->readCardOnOpening(); });
             }
             testsupport::chooseMenuItem(omron.get(), "mnuRead");
         }},
        {"Reapply power of this card to reset the LASER",
         [&] {
             // With the card marked connected, the Omron editor's Load button is what shows the
             // reset message, not a missing-card message.
             cardlink::state().Connected = true;
             omron = std::make_unique<laser::frmLaserOmron>();
             omron->show();
             {
                 const shell::HandlerRuns opening;
                 testsupport::runOperation(omron.get(), [w = omron.get()] { return w->readCardOnOpening(); });
             }
             // This message comes from a mouse click on the button rather than from a menu item.
             QTest::mouseClick(omron->findChild<QPushButton*>("cmdLoad"), Qt::LeftButton);
         }},
    });
}
