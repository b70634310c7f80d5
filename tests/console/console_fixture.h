#pragma once

// The console as the main window opens it, in the program started as the executable does, against
// the card simulator running 1024x768x60 and a copy of the built presets database that each test may
// stage first.

#include "program_fixture.h"

#include "card_test_helpers.h"
#include "console_windows.h"
#include "dialogs.h"
#include "frmConsole.h"
#include "module_state.h"
#include "presetsdb_fixture.h"
#include "test_support.h"
#include "ucScrollChange.h"
#include "window_registry.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace consoletest {

using console::frmConsole;
using testsupport::bytes;

inline constexpr char kMode[] = "1024x768x60";

// One register write the card received: selector, register, byte.
struct Write {
    int selector;
    int reg;
    int value;
    bool operator==(const Write&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Write& w) {
    return os << "{" << w.selector << ", 0x" << std::hex << w.reg << std::dec << ", " << w.value << "}";
}

class ConsoleTest : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        console::resetConsoleFields();
        console::registerConsoleWindows();
        databasePath = copy.path();
        ASSERT_TRUE(sim.setMode(QString::fromLatin1(kMode)));
        setCardRegisters();
        sim.laserSerial() = "LS042";
    }

    void setCardRegisters() {
        // Coarse 1029 (01H 40h, 02H 50h), phase 16, gains 100, 101, 103, offsets 100, 120, 140.
        QByteArray& dig = sim.digitiserRegisters();
        dig[0x01] = char(0x40);
        dig[0x02] = char(0x50);
        dig[0x04] = char(0x83);
        dig[0x08] = char(100);
        dig[0x09] = char(101);
        dig[0x0A] = char(103);
        dig[0x0B] = char(100);
        dig[0x0C] = char(120);
        dig[0x0D] = char(140);
        setCardPosition(200, 0x50, 0x9A); // H 200, 33h's upper bits 50h, V 26
    }

    void setCardPosition(int r32, int r33, int r34) {
        QByteArray& tx = sim.transmitterRegisters();
        tx[0x32] = char(r32);
        tx[0x33] = char(r33);
        tx[0x34] = char(r34);
    }
    void setCardDivisor(int p) {
        sim.digitiserRegisters()[0x01] = char(p / 16);
        sim.digitiserRegisters()[0x02] = char((p % 16) * 16);
    }

    // SQL on the database copy before the program opens it.
    void stage(const QString& sql) {
        ASSERT_TRUE(presetsdb_test::execDirect(copy.path(), presetsdb_test::defaultKey(), sql));
    }
    // The default row of the mode: coarse window 969..1095 (01 = 64, 02 = 80h), H window 73..327.
    void stageDefaultWindow() {
        stage(QStringLiteral("UPDATE tblDefValues SET \"01\" = 64, \"02\" = 128, \"32H\" = 200, \"33H\" = 0 "
                             "WHERE Name = '%1'")
                  .arg(kMode));
    }

    void startConnected() {
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
    }

    // The main window's "&Display Adjustment".
    frmConsole* openConsole() {
        QAction* item = action("mnuDisplayAdj");
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        settle();
        return console();
    }
    static frmConsole* console() {
        return shell::windowRegistry().findAs<frmConsole>(QString::fromLatin1(frmConsole::kName));
    }

    template <typename T> T* part(const char* name) {
        return testsupport::namedChild<T>(console(), QString::fromLatin1(name));
    }
    ucScrollChange* bar(const char* name) { return part<ucScrollChange>(name); }
    // Clicks a bar's arrow as the user does.
    void clickArrow(const char* barName, bool right) {
        QTest::mouseClick(bar(barName)->findChild<QLabel*>(right ? "imRite" : "imLeft"), Qt::LeftButton);
    }
    void click(const char* buttonName) { QTest::mouseClick(part<QPushButton>(buttonName), Qt::LeftButton); }

    // Min, Max and Value of a bar.
    std::array<int, 3> bounds(const char* name) {
        const ucScrollChange* b = bar(name);
        return {b->Min(), b->Max(), b->Value()};
    }

    QList<QByteArray> framesReceived() const { return testsupport::receivedFrames(sim); }
    QList<Write> writes() const {
        QList<Write> list;
        for (const QByteArray& f : framesReceived())
            if (f.startsWith("WREE") && f.size() == 7)
                list.append({quint8(f[4]), quint8(f[5]), quint8(f[6])});
        return list;
    }

    // The customer row of the mode.
    presetsdb::PresetRow customerRow() {
        auto found =
            cardlink::state().Db->findPreset(presetsdb::PresetTable::Customer, QString::fromLatin1(kMode));
        EXPECT_TRUE(found.ok() && found->has_value());
        return found.ok() && found->has_value() ? **found : presetsdb::PresetRow();
    }

    void screenshot(QWidget* w, const QString& name) {
        const QString dir = testsupport::buildDir() + "/screenshots";
        QDir().mkpath(dir);
        w->grab().save(dir + "/" + name + ".png");
    }

    presetsdb_test::DatabaseCopy copy;
};

inline Write dig(int reg, int value) {
    return {32, reg, value};
}
inline Write tx(int reg, int value) {
    return {96, reg, value};
}

} // namespace consoletest
