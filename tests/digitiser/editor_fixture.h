#pragma once

// The digitiser editor against the card simulator: two chips, the frames the card received, and a
// fixture that opens the editor as the menu does.

#include "bit_box.h"
#include "card_simulator.h"
#include "card_test_helpers.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "digitiser_windows.h"
#include "frmAD9888.h"
#include "h_scroll_bar.h"
#include "module_state.h"
#include "settings_store.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "window_registry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

namespace editortest {

using namespace digitiser;
using cardsim::Fault;
using testsupport::bytes;
using testsupport::pumpUntil;

// A chip with something in every register, including bits that no row carries.
inline QByteArray chipA() {
    return bytes({0x03, 0x69, 0xF7, 0x5D, 0x83, 0x08, 0x14, 0x20, 0x28, 0x0A, 0x19, 0x81, 0x83,
                  0x7F, 0x5A, 0x95, 0x7D, 0x20, 0x0A, 0x0B, 0xA4, 0xB9, 0xFE, 0x00, 0x12, 0x34});
}
inline QByteArray chipB() {
    return bytes({0x03, 0x41, 0x90, 0xA0, 0xF8, 0x10, 0x30, 0x18, 0x64, 0x78, 0x8C, 0x64, 0x78,
                  0x8C, 0xC3, 0xE6, 0x4F, 0x30, 0x05, 0x06, 0xC0, 0x04, 0xFE, 0x00, 0x00, 0x00});
}

// Registers 01H-17H as Load must write them after a read: the bits no row carries are cleared, and
// so are bits 2-0 of 04H, which the phase bar sets to 0 when the read moves it.
inline QByteArray blockAfterReading(const QByteArray& image) {
    QByteArray block = image.mid(1, 23);
    const std::pair<int, int> kept[] = {{0x02, 0xF0}, {0x03, 0xF8}, {0x04, 0xF8}, {0x0B, 0xFE},
                                        {0x0C, 0xFE}, {0x0D, 0xFE}, {0x0F, 0xFE}};
    for (const auto& [reg, mask] : kept)
        block[reg - 1] = static_cast<char>(image[reg] & mask);
    return block;
}

inline QString checkSumText(const QByteArray& image) {
    int sum = 0;
    for (char c : image)
        sum += static_cast<quint8>(c);
    return QStringLiteral(" %1").arg(sum);
}

// The status text stays 2 s; Read gives its buttons back after 100 ms.
constexpr int kStatusPause = 2000;
constexpr int kReadPause = 100;

inline QByteArray rdee(int second) {
    return QByteArray("RDEE") + bytes({32, second});
}

class DigitiserEditorTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        sim.digitiserRegisters() = chipA();
    }

    void TearDown() override {
        editor.reset();
        CardSimulatorTest::TearDown();
    }

    // Opens the editor as the menu does, with or without a card.
    void open(bool connected) {
        cardlink::state().Connected = connected;
        editor = std::make_unique<frmAD9888>();
        editor->show();
        testsupport::runOperation(editor.get(), [this] { return editor->readChipOnOpening(); });
    }

    // Shows an image in the editor as the presets list's Load does: an operation of the editor's.
    bool showImage(const QByteArray& image) {
        frmAD9888* e = editor.get();
        return testsupport::resultOf(e, [e, image] { return e->showImage(image); });
    }

    template <typename T> T* child(const char* name) {
        return testsupport::namedChild<T>(editor.get(), QString::fromLatin1(name));
    }
    QString text(const char* name) { return testsupport::shownText(editor.get(), name); }
    QString gridText(int tab, int row, int column) {
        const QTableWidgetItem* item = child<QTableWidget>(kTabs[tab].grid)->item(row, column);
        return item == nullptr ? QString() : item->text();
    }

    // The single-register writes the card received, as (register, value), oldest first.
    QList<std::pair<int, int>> writes() const {
        QList<std::pair<int, int>> list;
        for (const QByteArray& f : frames())
            if (f.size() == 7 && f.startsWith(QByteArray("WREE") + char(32)))
                list.append({static_cast<quint8>(f[5]), static_cast<quint8>(f[6])});
        return list;
    }
    // Waits until the card has received at least n writes, and a little longer for any further one.
    QList<std::pair<int, int>> writesAfter(int n) {
        pumpUntil([&] { return writes().size() >= n; });
        pumpUntil([] { return false; }, 50);
        return writes();
    }

    // Brings the tab that holds control to the front, as the user does before using it (a control on a
    // tab behind starts nothing).
    void showTabOf(const QWidget* control) {
        auto* tabs = child<QTabWidget>("TabStrip1");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(control)) tabs->setCurrentIndex(i);
    }

    // Clicks bit `bit` of row k, as the user does, on the row's tab.
    void clickBit(int k, int bit) {
        child<QTabWidget>("TabStrip1")->setCurrentIndex(tabOf(k));
        auto* box = editor->row(k)->findChild<QWidget*>(QStringLiteral("txtBit_%1").arg(bit));
        ASSERT_NE(box, nullptr) << k << " " << bit;
        QTest::mouseClick(box, Qt::LeftButton);
    }

    void tickLoadOnChange() {
        child<QCheckBox>("ChkChange")->click();
        ASSERT_TRUE(editor->LoadOnChange());
    }

    std::unique_ptr<frmAD9888> editor;
};

} // namespace editortest
