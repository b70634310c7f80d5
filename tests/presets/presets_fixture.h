#pragma once

// The presets list against the card simulator, with a writable copy of the built presets database as
// the program's open database and this test's own service access code.

#include "card_simulator.h"
#include "card_test_helpers.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmSettings.h"
#include "module_state.h"
#include "presets_database.h"
#include "presets_windows.h"
#include "presetsdb_fixture.h"
#include "printed_table.h"
#include "settings_store.h"
#include "shell_state.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "window_registry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace presetstest {

inline constexpr char kServiceCode[] = "KILO42";

class PresetsTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        db = copy.open();
        ASSERT_NE(db, nullptr);
        cardlink::state().Db = db.get();
        shell::shellState().AppTitle = QStringLiteral("Trivelm");
        // The code is the installation's: it stands in the defaults file of the windows' settings store.
        ASSERT_TRUE(installation.isValid());
        const QByteArray salt = "5e1d";
        {
            QSettings defaults(QDir(installation.path()).filePath(QString::fromLatin1(shell::kDefaultsFileName)),
                               QSettings::IniFormat);
            defaults.setValue(
                QStringLiteral("AccessCodes/Service"),
                QString::fromLatin1(salt + ':' +
                                    QCryptographicHash::hash(salt + kServiceCode, QCryptographicHash::Sha256).toHex()));
        }
        store = std::make_unique<shell::SettingsStore>(installation.path());
        shell::setProgramSettings(store.get());
        presets::registerPresetsWindows();
    }

    void TearDown() override {
        CardSimulatorTest::TearDown();
        shell::setProgramSettings(nullptr);
        store.reset();
        cardlink::state().Db = nullptr;
    }

    QTemporaryDir installation;
    std::unique_ptr<shell::SettingsStore> store;

    // Opens the list as the main window's menu does, with or without a card.
    presets::frmSettings* openList(bool connected) {
        cardlink::state().Connected = connected;
        list =
            qobject_cast<presets::frmSettings*>(testsupport::openWindow(QStringLiteral("frmSettings")));
        EXPECT_NE(list, nullptr);
        testsupport::runOperation(list, [l = list] { return l->readCardOnOpening(); });
        return list;
    }

    template <typename T> T* child(const char* name) {
        return testsupport::namedChild<T>(list, QString::fromLatin1(name));
    }
    TextComboBox* combo() { return child<TextComboBox>("cboPresets"); }
    QStringList entries() {
        QStringList names;
        for (int i = 0; i < combo()->count(); ++i)
            names << combo()->itemText(i);
        return names;
    }

    // Picks entry k of the list as a user does: Down from the top of the list.
    void pick(int k) {
        combo()->setFocus();
        while (combo()->ListIndex() > k)
            QTest::keyClick(combo(), Qt::Key_Up);
        while (combo()->ListIndex() < k)
            QTest::keyClick(combo(), Qt::Key_Down);
        ASSERT_EQ(combo()->ListIndex(), k);
    }
    // Types a text over the box's text.
    void typeIntoBox(const QString& text) {
        combo()->setFocus();
        combo()->lineEdit()->selectAll();
        QTest::keyClick(combo()->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(combo()->lineEdit(), text);
    }

    // Ctrl+Shift+E and the code typed into the prompt.
    void enterAccessCode(const QString& code) {
        shell::dialogs::answerNextInput(code);
        QTest::keyClick(combo(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    }

    static void screenshot(QWidget* window, const QString& name) {
        testsupport::saveScreenshot(window, name);
    }

    presetsdb_test::DatabaseCopy copy;
    std::unique_ptr<presetsdb::Database> db;
    QPointer<presets::frmSettings> list;
};

} // namespace presetstest
