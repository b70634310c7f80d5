/*
 * Drives the switch controls through their levers, named picSwitch_0 onwards. ucSwitchD10 shows a
 * byte's bits with the leftmost lever on bit 7, and keeps a fixed size. Its pictures raise Click,
 * while clicks and moves on its inner ucSwitchSH bank only set that bank's Zone.
 */
#include "twips.h"
#include "ucSwitchD10.h"
#include "ucSwitchSH.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <bitset>

namespace {

// A lever counts as up when its top sits at the control's top; a down lever sits lower.
bool leverUp(QWidget& control, int i) {
    const QWidget* lever = control.findChild<QFrame*>(QStringLiteral("picSwitch_%1").arg(i));
    return lever->y() == 0;
}

} // namespace

TEST(Switch, leversFollowTheBitsOfAByte) {
    ucSwitchD10 sw;
    const QWidget* down = sw.findChild<QFrame*>("picSwitch_0");
    // Lever 0 (leftmost) shows bit 7.
    for (int byte : {0x00, 0xFF, 0xA5, 0x01, 0x80}) {
        // The mask 0x80 >> i picks bit 7 first: 0xA5 (10100101) puts levers 0, 2, 5 and 7 up.
        for (int i = 0; i < 8; ++i)
            sw.SetValue(i, (byte & (0x80 >> i)) != 0);
        std::string levers;
        for (int i = 0; i < 8; ++i)
            levers += leverUp(sw, i) ? '1' : '0';
        // bitset::to_string writes the highest bit first, the same order as the levers.
        EXPECT_EQ(levers, std::bitset<8>(byte).to_string()) << byte;
    }
    sw.SetValue(0, false);
    // A down lever drops by 60 twips.
    EXPECT_EQ(down->y(), controls::twipsToPixels(60));
}

TEST(Switch, setSwitchWithoutStatePutsTheLeverDownAndRejectsOtherIndexes) {
    ucSwitchSH bank;
    EXPECT_TRUE(leverUp(bank, 3));
    // Without a state the lever goes down, and the call returns false.
    EXPECT_FALSE(bank.SetSwitch(3));
    EXPECT_FALSE(leverUp(bank, 3));
    EXPECT_TRUE(bank.SetSwitch(3, true));
    EXPECT_TRUE(leverUp(bank, 3));
    // Indexes outside 0 to 11 still make the call return true.
    for (int index : {-1, 12, 1000})
        EXPECT_TRUE(bank.SetSwitch(index, true)) << index;
    // Levers spread over twelve zones; lever 0 stays at the left edge.
    bank.resize(controls::twipsToPixels(QSize(1440, 195)));
    EXPECT_EQ(bank.findChild<QFrame*>("picSwitch_0")->x(), 0);
    // 1440 twips over twelve zones is 120 each, so lever 6 starts at 720 twips.
    EXPECT_EQ(bank.findChild<QFrame*>("picSwitch_6")->x(), controls::twipsToPixels(720));
}

TEST(Switch, clicksOnThePictureRaiseClickButTheLeversOnlyReportTheirZone) {
    ucSwitchD10 sw;
    sw.show();
    QSignalSpy clicks(&sw, &ucSwitchD10::Click);
    auto* bank = sw.findChild<ucSwitchSH*>("ucSwitchSH1");
    QSignalSpy zones(bank, &ucSwitchSH::ZoneSelect);

    QTest::mouseClick(sw.findChild<QLabel*>("picDir"), Qt::LeftButton);
    QTest::mouseClick(sw.findChild<QLabel*>("picSwitch"), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks.count(), 2);

    QTest::mouseClick(bank->findChild<QFrame*>("picSwitch_4"), Qt::LeftButton);
    EXPECT_EQ(zones.count(), 1);
    EXPECT_EQ(bank->Zone(), 4);
    // A click on the free area near the bottom-left corner raises no Click.
    QTest::mouseClick(bank, Qt::LeftButton, {}, QPoint(1, bank->height() - 1));
    EXPECT_EQ(clicks.count(), 2);

    // Moving over the free area reports the twelfth of the bank under the mouse.
    const QPointF at(bank->width() * 7 / 12 + 2, bank->height() - 1);
    // The x lies two pixels inside the eighth twelfth, away from the rounded border, so the zone
    // is 7.
    QMouseEvent move(QEvent::MouseMove, at, bank->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bank, &move);
    EXPECT_EQ(bank->Zone(), 7);
}

TEST(Switch, keepsTheSizeOfItsPictures) {
    ucSwitchD10 sw;
    const QSize size = controls::twipsToPixels(QSize(1450, 355));
    EXPECT_EQ(sw.size(), size);
    // A larger size is refused; the control stays at 1450 by 355 twips.
    sw.resize(controls::twipsToPixels(QSize(2115, 615)));
    EXPECT_EQ(sw.size(), size);
}
