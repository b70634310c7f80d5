#pragma once

// The transmitter editor against the card simulator: the chip's registers, the frames the card
// received, and a fixture that opens the editor through the window registry as the main window does.

#include "card_simulator.h"
#include "card_test_helpers.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmTransmitter.h"
#include "h_scroll_bar.h"
#include "module_state.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "transmitter_windows.h"
#include "ucBitsField.h"
#include "window_registry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Texts in failure reports.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace transmittertest {

using namespace transmitter;
using cardsim::Fault;
using testsupport::bytes;
using testsupport::pumpUntil;

// A chip with something in every register of both banks: registers 00h-0Eh, then 32h-3Dh.
inline QByteArray bankA() {
    return bytes({0x01, 0x00, 0x06, 0x00, 0x02, 0x11, 0x22, 0x33, 0xBF, 0xF5, 0x5F, 0x0C, 0x44, 0x55, 0x66});
}
inline QByteArray bankB() {
    return bytes({0xC8, 0xF1, 0x23, 0x77, 0x00, 0xFD, 0x00, 0x4E, 0xFF, 0x0F, 0x00, 0x04});
}
inline QByteArray imageA() {
    return bankA() + bankB();
}

// The status texts stay 2 s after Read and 1.5 s after Load; both pause 100 ms after decoding.
constexpr int kReadStatus = 2000;
constexpr int kLoadStatus = 1500;
constexpr int kSettle = 100;

inline QByteArray rdee(int second) {
    return QByteArray("RDEE") + bytes({96, second});
}
inline QByteArray wree(int reg, int value) {
    return QByteArray("WREE") + bytes({96, reg, value});
}

class TransmitterEditorTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        setChip(imageA());
        registerTransmitterWindows();
    }

    // Puts a 27-byte image into the simulated chip's registers 00h-0Eh and 32h-3Dh.
    void setChip(const QByteArray& image) {
        QByteArray& regs = sim.transmitterRegisters();
        regs.replace(0x00, 15, image.left(15));
        regs.replace(0x32, 12, image.mid(15, 12));
    }
    int chip(int reg) { return static_cast<quint8>(sim.transmitterRegisters().at(reg)); }

    // Opens the editor as the main window's menu item does, with or without a card.
    void open(bool connected) {
        cardlink::state().Connected = connected;
        editor = qobject_cast<frmTransmitter*>(
            testsupport::openWindow(QString::fromLatin1(frmTransmitter::kName)));
        ASSERT_NE(editor, nullptr);
    }

    template <typename T> T* child(const char* name) {
        return testsupport::namedChild<T>(editor, QString::fromLatin1(name));
    }
    // Shows an image in the editor as the presets list's Load does: an operation of the editor's.
    bool showImage(const QByteArray& image) {
        frmTransmitter* e = editor.data();
        return testsupport::resultOf(e, [e, image] { return e->showImage(image); });
    }
    QString text(const char* name) { return testsupport::shownText(editor, name); }
    // The Control cell of row k.
    QString controlText(int k) {
        const QTableWidgetItem* item = child<QTableWidget>(kTabs[tabOf(k)].grid)->item(gridRowOf(k), 3);
        return item == nullptr ? QString() : item->text();
    }
    int value(int k) { return editor->row(k)->ReadByte(); }
    // The rows' values, readable in a failure report.
    std::vector<int> rows() {
        const RowValues values = editor->rowValues();
        return {values.begin(), values.end()};
    }

    // The single-register writes the card received, as frames.
    QList<QByteArray> writes() const {
        QList<QByteArray> list;
        for (const QByteArray& f : frames())
            if (f.size() == 7 && f.startsWith(QByteArray("WREE") + char(96))) list << f;
        return list;
    }
    // The last n pauses.
    QList<int> lastPauses(int n) const {
        const QList<int> all = clock.pauses();
        return all.mid(std::max(0, static_cast<int>(all.size()) - n));
    }
    void startRecording() {
        sim.clearFrames();
        clock.clear();
    }

    void showTab(int k) { child<QTabWidget>("TabStrip1")->setCurrentIndex(tabOf(k)); }

    // Clicks bit `bit` of row k, as the user does, on the row's tab.
    void clickBit(int k, int bit) {
        showTab(k);
        auto* box = editor->row(k)->findChild<QWidget*>(QStringLiteral("txtBit_%1").arg(bit));
        ASSERT_NE(box, nullptr) << k << " " << bit;
        QTest::mouseClick(box, Qt::LeftButton);
    }

    // Ticks or unticks "Load Register On Change" from the keyboard.
    void toggleLoadOnChange() {
        auto* box = child<QCheckBox>("ChkChange");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    }

    // Presses an arrow key n times on a bar, as the user does.
    void stepBar(const char* name, Qt::Key key, int n) {
        auto* bar = child<HScrollBar>(name);
        showTab(name[5] == '0' ? 8 : 28);
        bar->setFocus();
        for (int i = 0; i < n; ++i)
            QTest::keyClick(bar, key);
    }

    QPointer<frmTransmitter> editor;
};

} // namespace transmittertest
