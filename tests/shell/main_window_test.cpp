/*
 * Drives the program's main window through a test fixture that starts the program against a
 * simulated card, a recorder of dialog boxes and settings files in a temporary folder, then checks
 * the window's controls, the frames the card received, the boxes shown and the settings stored.
 * The tests cover the window's looks, start-up with and without a stored port, Connect and
 * Disconnect, the port box and its spinner, the access codes, window position and resizing, the
 * presets database, a damaged defaults file, and writes to the user's settings file. Most tests
 * call startProgram before touching the window. Tests that loop over cases reset the program, the
 * shared state or the recorded dialogs at the top of each case, so nothing from one case carries
 * into the next.
 */
#include "program_fixture.h"

#include "busy_probe.h"
#include "card_test_helpers.h"
#include "device_link.h"
#include "failing_files.h"
#include "dialogs.h"
#include "main_window_looks.h"
#include "main_window_widgets.h"
#include "module_state.h"
#include "port_holder.h"
#include "presets_database_builder.h"
#include "settings_store.h"
#include "shell_state.h"
#include "test_support.h"
#include "twips.h"
#include "window_registry.h"
#include "window_roles.h"
#include "device_link_probe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>

using namespace shell;
using namespace mainwindow;
using testsupport::ProgramFixture;

// The messages as the user reads them.
namespace {
// Box text for a card that answered the identity request but sent no usable parameter block; it
// ends with the same words as kCheckUsbText.
constexpr char kNoParametersText[] =
    "The card answered but did not send its parameters. Check USB connection";
// Box text on its own for no answer, a wrong answer, or a port number that is never tried.
constexpr char kCheckUsbText[] = "Check USB connection";
} // namespace

namespace {

// A window of a later issue, as far as Connect touches it.
// A window that follows Connect, or one that does not.
class CardWindow : public QWidget, public shell::FollowsConnect {
public:
    // Counts each call so a test can see that a successful Connect reaches every loaded window
    // that follows Connect exactly once, and that a failed one reaches none; co_return with no
    // value ends the operation at once.
    shell::Op cardConnected() override {
        ++connects;
        co_return;
    }
    // Starts at zero for each new window the registry's factory makes.
    int connects = 0;
};
// Does not follow Connect, so Connect has nothing to call on it; it is loaded only so that Connect
// runs with such a window open beside the others.
class OtherWindow : public QWidget {};

} // namespace

// ---------------------------------------------------------------------------------------------
// Looks

namespace {

// One look as the window's design gives it: "item +v" shown, "-v" hidden, "+e" enabled, "-e" disabled,
// 'text' the caption or text; items separated by ";".
struct LookCase {
    // The look that applyLook is given for this case.
    Look look;
    // Item states in the small language read by parseLook; any item named in some case but not in
    // this one must keep whatever state it had before.
    const char* settings;
    // The value Connected must hold after the look; nullopt means the look must leave Connected as
    // it found it.
    std::optional<bool> connected;
};

// Every item named in any row joins the set of items checked for every look, so a look that
// touched an item it does not name would show up as a failure.
const LookCase kLookCases[] = {
    {Look::ConnectedCommon,
     "cmdConnect -e 'Connected'; cmdDisconnect +e; SpinButton1 -e; shp1 -v; txtNameCard +v; mnuDisplayAdj +e;"
     "mnuParams +e; lblFwv +v; txtFwv +v",
     true},
    {Look::Receiver,
     "txtNameCard 'Receiver'; cmdSync -v +e; txtPar1 -v; txtH -v; mnuReadMonInfo +v; mnuFile2Mem -v;"
     "mnuDisplayAdj -v; mnuPresets -e",
     std::nullopt},
    {Look::Transmitter,
     "txtNameCard 'Transmitter'; cmdSync +v; txtPar1 +v; txtH +v; lblMassage -v; mnuReadMonInfo +v;"
     "mnuFile2Mem +v; mnuDisplayAdj +v +e; mnuPresets +e",
     std::nullopt},
    {Look::Dvi, "cmdSync -e; txtPar1 -e 'DVI mode'; txtH -e 'DVI mode'", std::nullopt},
    {Look::Rgb, "cmdSync +e; txtPar1 +e ''; txtH +e ''", std::nullopt},
    {Look::StartUpNoPort,
     "cmdConnect +e 'C&onnect'; cmdDisconnect -e; shp1 -v; cmdSync -v; txtPar1 -v; txtH -v; lblFwv -v;"
     "txtFwv -v; txtNameCard -v; mnuParams -e; mnuDisplayAdj +e",
     false},
    {Look::StartUpNoAnswer,
     "cmdConnect +e 'C&onnect'; cmdDisconnect -e; shp1 -v; cmdSync -v; txtPar1 -v; txtH -v; lblFwv -v;"
     "txtFwv -v; txtNameCard -v; mnuParams -e; mnuDisplayAdj +e",
     false},
    {Look::ConnectFailed,
     "cmdConnect +e 'C&onnect'; cmdDisconnect -e; SpinButton1 +e; cmdSync -e; lblFwv -v; txtFwv -v;"
     "txtNameCard -v; mnuParams -e",
     false},
    {Look::Disconnected,
     "cmdConnect +e 'C&onnect'; cmdDisconnect -e; SpinButton1 +e; cmdSync -e; lblFwv -v; txtFwv -v; "
     "txtNameCard -v",
     false},
    {Look::LinkLostShort,
     "cmdConnect +e 'C&onnect'; cmdDisconnect -e; SpinButton1 +e; cmdSync -e; lblFwv -v; txtFwv -v;"
     "txtNameCard -v; mnuParams -e",
     false},
    {Look::LinkLostFull,
     "cmdConnect +e 'C&onnect'; cmdDisconnect -e; SpinButton1 +e; cmdSync -e; lblFwv -v; txtFwv -v;"
     "txtNameCard -v; mnuDisplayAdj -e; mnuPanel -e; mnuTransmitter -e; mnuLaser -e; mnuParams -e",
     false},
    {Look::ServiceCode,
     "mnuLaser +v +e; mnuPanel +v +e; mnuTransmitter +v +e; mnuAutoPresets +v +e; mnuFile2Mem +v +e",
     std::nullopt},
    {Look::FullCode,
     "mnuLaser +v +e; mnuPanel +v +e; mnuTransmitter +v +e; mnuAutoPresets +v +e; mnuFile2Mem +v +e;"
     "mnuReadAutopresets +v",
     std::nullopt},
};

// An empty field means the look leaves that property alone; the test then expects the baseline it
// set before applying the look.
struct ItemState {
    std::optional<bool> visible;
    std::optional<bool> enabled;
    std::optional<QString> text;
};

// Splits on ';' with empty parts dropped; the first word of each part is the item's name, so every
// non-empty part must begin with one. Example: "txtPar1 -e 'DVI mode'" gives txtPar1 with visible
// unset, enabled false and text "DVI mode". An item named twice merges into one entry, because
// operator[] returns the existing one.
QMap<QString, ItemState> parseLook(const char* settings) {
    QMap<QString, ItemState> items;
    for (const QString& part : QString::fromLatin1(settings).split(';', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        const int quote = p.indexOf('\'');
        // Only the words before the first quote are read as flags, so a caption holding spaces or
        // a sign is never taken for "+v" or "-e".
        const QStringList words = (quote < 0 ? p : p.left(quote)).split(' ', Qt::SkipEmptyParts);
        ItemState& s = items[words[0]];
        for (const QString& w : words.mid(1)) {
            // A later flag for the same property overrides an earlier one in the same part.
            if (w == "+v" || w == "-v") s.visible = w == "+v";
            if (w == "+e" || w == "-e") s.enabled = w == "+e";
        }
        // Takes the text between the first and the last quote: for "x 'ab'" the quote is at 2 and
        // the last quote at 5, which gives length 2 and "ab". A pair of quotes with nothing
        // between them gives an empty caption, which is set and is not the same as unset.
        if (quote >= 0) s.text = p.mid(quote + 1, p.lastIndexOf('\'') - quote - 1);
    }
    return items;
}

} // namespace

// Each look must change exactly the items it names, leave every other item exactly as it was, and
// set Connected only where its row says so.
TEST_F(ProgramFixture, eachLookChangesExactlyItsItems) {
    startProgram();
    // Built in first-seen order from all rows, so an item that one look leaves alone is still
    // checked under that look.
    QStringList universe;
    for (const LookCase& c : kLookCases)
        for (const QString& item : parseLook(c.settings).keys())
            if (!universe.contains(item)) universe << item;

    // Menu entries are QActions and the other controls are widgets, so the action is looked up
    // first and the widget second.
    auto item = [&](const QString& name) -> QObject* {
        if (auto* a = window().findChild<QAction*>(name)) return a;
        return window().findChild<QWidget*>(name);
    };
    for (const LookCase& c : kLookCases) {
        const QMap<QString, ItemState> expected = parseLook(c.settings);
        // From two opposite starting states, so that an item a look leaves alone is seen to stay.
        for (bool baseline : {true, false}) {
            SCOPED_TRACE(lookName(c.look).toStdString() + (baseline ? " from shown" : " from hidden"));
            for (const QString& name : universe) {
                // Going through QObject properties lets the same lines reach both actions and
                // widgets.
                item(name)->setProperty("visible", baseline);
                item(name)->setProperty("enabled", baseline);
                // SpinButton1 and shp1 get no caption in any row, so they are left out of the "?"
                // marker and out of the text check.
                if (name != "SpinButton1" && name != "shp1") item(name)->setProperty("text", "?");
            }
            // Set to the opposite of what the look must leave behind; where the row gives nullopt
            // this is true, and it must still be true after the look.
            cardlink::state().Connected = !c.connected.value_or(false);
            const bool connectedBefore = cardlink::state().Connected;
            window().applyLook(c.look);
            for (const QString& name : universe) {
                const ItemState want = expected.value(name);
                const QByteArray n = name.toLatin1();
                EXPECT_EQ(shown(n.constData()), want.visible.value_or(baseline)) << n.constData();
                EXPECT_EQ(enabled(n.constData()), want.enabled.value_or(baseline)) << n.constData();
                if (name != "SpinButton1" && name != "shp1") {
                    EXPECT_EQ(item(name)->property("text").toString(), want.text.value_or("?"))
                        << n.constData();
                }
            }
            // Falls back to the value held before the look, so a look that must not touch
            // Connected fails if it changes it.
            EXPECT_EQ(cardlink::state().Connected, c.connected.value_or(connectedBefore));
        }
    }
}

// Captions, visibility and enabled state of the menu entries right after a start with no stored
// port and so no card; '&' marks the access key, and the leading spaces belong to the captions.
TEST_F(ProgramFixture, menuItemsHaveTheirDesignStates) {
    startProgram();
    const struct {
        const char* name;
        const char* caption;
        bool visible;
        bool enabled;
    } items[] = {
        {"mnuFile", "&File", true, true},
        {"mnuFile2Mem", "Import &Monitor File", true, true},
        {"mnuExit", "E&xit", true, true},
        {"mnuSettings", "&Settings", true, true},
        {"mnuPanel", "Flat &Panel Interface", false, false},
        {"mnuTransmitter", " PanelLink &Transmitter", false, false},
        {"mnuLaser", " VCSE&L Driver", false, true},
        {"mnuReadMonInfo", "&Monitor Info", false, true},
        {"mnuView", "&View", true, true},
        {"mnuTests", "&Test Bars", true, true},
        {"mnuPresets", "&Presets", true, true},
        {"mnuDatabase", "&List of Presets", true, true},
        {"mnuAutoPresets", "Load &Auto Presets", false, false},
        {"mnuReadAutopresets", "&Read Autopresets", false, true},
        {"mnuDBversion", "Autopresets DB &version", true, true},
    };
    for (const auto& i : items) {
        SCOPED_TRACE(i.name);
        EXPECT_EQ(action(i.name)->text(), i.caption);
        EXPECT_EQ(shown(i.name), i.visible);
        EXPECT_EQ(enabled(i.name), i.enabled);
    }
    // The start-up looks decide the rest.
    EXPECT_TRUE(action("mnuDisplayAdj")->isVisible());
    EXPECT_FALSE(action("mnuParams")->isEnabled());
    EXPECT_TRUE(action("mnuTests")->isCheckable());
    // Checks only the first QLabel in the status bar.
    EXPECT_TRUE(
        child<QStatusBar>("StatusBar1")->findChild<QLabel*>()->text().startsWith(" Software Version "));
}

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(ProgramFixture, startUpWithAndWithoutAStoredPort) {
    // storedPort is written before the start; portText is what txtCom shows afterwards, " 5" where
    // the stored value cannot be used as a port; commands are the frames the card must have
    // received, in order.
    const struct {
        const char* name;
        const char* storedPort; // nullptr: none
        cardsim::Fault fault;
        cardsim::Fault parametersFault; // how the card answers the parameter request
        const char* portText;
        QStringList commands;
        bool connected;
        QStringList messages;
    } cases[] = {
        {"no stored port", nullptr, cardsim::Fault::None, cardsim::Fault::None, " 5", {}, false, {}},
        {"port text that is no number", "abc", cardsim::Fault::None, cardsim::Fault::None, " 5", {}, false, {}},
        {"port that does not fit", "70000", cardsim::Fault::None, cardsim::Fault::None, " 5", {}, false, {}},
        {"stored port, no card", "7", cardsim::Fault::Silence, cardsim::Fault::None, " 7", {"5USB"}, false, {}},
        {"stored port, card", "7", cardsim::Fault::None, cardsim::Fault::None, " 7", {"5USB", "PARR"}, true, {}},
        {"card without parameters",
         "7",
         cardsim::Fault::None,
         cardsim::Fault::Silence,
         " 7",
         {"5USB", "PARR"},
         false,
         {kNoParametersText}},
        // Last: the card is gone afterwards.
        {"card lost while sending its parameters",
         "7",
         cardsim::Fault::None,
         cardsim::Fault::Vanish,
         " 7",
         {"5USB", "PARR"},
         false,
         {"No USB connection. "}},
    };
    // Each case destroys the program and resets the shared state, the recorded boxes and the
    // simulator's frames, so every start begins fresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        shell::resetState();
        dialogs::clear();
        sim.clearFrames();
        sim.setFault(c.fault);
        // Left default-constructed when the case arms no parameter fault; disconnecting it
        // afterwards then just returns false.
        QMetaObject::Connection silence;
        if (c.parametersFault != cardsim::Fault::None)
            silence = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived,
                                       [this, fault = c.parametersFault](const cardsim::FrameRecord& f) {
                                           // Armed only when the parameter request arrives, so the
                                           // identity exchange still succeeds and only the answer
                                           // to PARR fails.
                                           if (f.bytes.startsWith("PARR")) sim.setFault(fault, 0, 1);
                                       });
        // Removes any port stored by an earlier case before this case stores its own.
        QFile::remove(SettingsStore(dir.path()).userFilePath());
        if (c.storedPort) storeUserSetting("StartUp", "PORT", c.storedPort);

        {
            // The boxes listed in c.messages are the ones this start is expected to show; the
            // scope closes right after startProgram returns.
            const testsupport::ExpectedBoxes expected(c.messages);
            startProgram();
        }
        // Without this, frames sent in later cases would arm the fault again.
        QObject::disconnect(silence);
        EXPECT_EQ(commandsReceived(), c.commands);
        EXPECT_EQ(cardlink::state().Connected, c.connected);
        // The port is shown with a leading space, " 7" for a stored "7".
        EXPECT_EQ(text("txtCom"), c.portText);
        EXPECT_TRUE(window().isVisible());
        EXPECT_TRUE(shown("lblMassage"));
        EXPECT_EQ(dialogs::shownMessages(), c.messages);
        EXPECT_EQ(text("cmdConnect"), c.connected ? "Connected" : "C&onnect");
        EXPECT_EQ(enabled("cmdConnect"), !c.connected);
        EXPECT_EQ(enabled("cmdDisconnect"), c.connected);
        EXPECT_EQ(shown("txtNameCard"), c.connected);
        EXPECT_EQ(enabled("mnuParams"), c.connected);
        EXPECT_FALSE(shown("shp1"));
        if (!c.connected) {
            EXPECT_FALSE(shown("cmdSync"));
            EXPECT_FALSE(shown("txtPar1"));
            EXPECT_FALSE(shown("lblFwv"));
        }
        // A connection at start-up does not store the port again.
        EXPECT_EQ(userSetting("StartUp", "PORT"), QString::fromLatin1(c.storedPort ? c.storedPort : ""));
        sim.clearFault();
    }
}

// Samples the busy flag at every frame the card receives: a stored port and a card that answers
// give exactly two frames, and the program must be busy at both and idle once the start is over.
TEST_F(ProgramFixture, heldControlsSeeTheProgramBusyOnlyWhileItTalksToTheCard) {
    storeUserSetting("StartUp", "PORT", "3");
    QList<bool> busyAtFrames;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived,
                     [&](const cardsim::FrameRecord&) { busyAtFrames << controls::programBusy(); });
    startProgram();
    EXPECT_EQ(busyAtFrames, QList<bool>({true, true})); // the identity exchange and the parameter read
    EXPECT_FALSE(controls::programBusy());
}

// Firmware 10.3 appears as " 10.3"; CardType 0 and the visible sync button mark a transmitter, and
// CardParams must hold the very block the simulator sent.
TEST_F(ProgramFixture, startUpShowsAStoredTransmitterWithItsFirmware) {
    storeUserSetting("StartUp", "PORT", "4");
    sim.config().firmwareMajor = 10;
    sim.config().firmwareMinor = 3;
    startProgram();
    EXPECT_EQ(text("txtNameCard"), "Transmitter");
    EXPECT_EQ(text("txtFwv"), " 10.3");
    EXPECT_TRUE(shown("lblFwv"));
    EXPECT_TRUE(shown("cmdSync"));
    EXPECT_TRUE(enabled("cmdSync"));
    EXPECT_EQ(cardlink::state().CardType, 0);
    EXPECT_EQ(cardlink::state().CardParams, sim.parameterBlock());
}

// ---------------------------------------------------------------------------------------------
// Connect and Disconnect

TEST_F(ProgramFixture, connectShowsTheCardItFinds) {
    // Per card kind and input mode: the caption of the sync controls ("DVI mode" or empty), which
    // menus a receiver hides, and whether Presets is enabled.
    const struct {
        const char* name;
        bool receiver;
        bool dvi;
        const char* card;
        bool syncShown;
        bool syncEnabled;
        const char* syncText;
        bool importShown;
        bool adjustShown;
        bool presetsEnabled;
    } cases[] = {
        {"receiver", true, false, "Receiver", false, true, "", false, false, false},
        {"transmitter, RGB", false, false, "Transmitter", true, true, "", true, true, true},
        {"transmitter, DVI", false, true, "Transmitter", true, false, "DVI mode", true, true, true},
    };
    // Starts with no stored port, so the first Disconnect click runs while nothing is connected;
    // each later case starts from the state the previous Disconnect left.
    startProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        child<QPushButton>("cmdDisconnect")->click();
        dialogs::clear();
        sim.config().receiver = c.receiver;
        sim.config().dvi = c.dvi;
        // Only the minor number is set here, so " 2.7" rests on the major number the simulator
        // already holds.
        sim.config().firmwareMinor = 7;
        connectOnPort(" 7");

        EXPECT_TRUE(dialogs::shownMessages().isEmpty());
        EXPECT_TRUE(cardlink::state().Connected);
        EXPECT_EQ(text("cmdConnect"), "Connected");
        EXPECT_FALSE(enabled("cmdConnect"));
        EXPECT_TRUE(enabled("cmdDisconnect"));
        EXPECT_FALSE(enabled("SpinButton1"));
        EXPECT_EQ(text("txtNameCard"), c.card);
        EXPECT_EQ(text("txtFwv"), " 2.7");
        EXPECT_TRUE(shown("txtFwv"));
        EXPECT_EQ(shown("cmdSync"), c.syncShown);
        EXPECT_EQ(enabled("cmdSync"), c.syncEnabled);
        EXPECT_EQ(shown("txtPar1"), c.syncShown);
        EXPECT_EQ(shown("txtH"), c.syncShown);
        EXPECT_EQ(text("txtPar1"), c.syncText);
        EXPECT_EQ(text("txtH"), c.syncText);
        EXPECT_EQ(enabled("txtH"), c.syncEnabled);
        EXPECT_TRUE(shown("mnuReadMonInfo"));
        EXPECT_EQ(shown("mnuFile2Mem"), c.importShown);
        // After a receiver hid it, a transmitter shows "&Display Adjustment" again.
        EXPECT_EQ(shown("mnuDisplayAdj"), c.adjustShown);
        EXPECT_EQ(enabled("mnuPresets"), c.presetsEnabled);
        EXPECT_TRUE(enabled("mnuParams"));
        // Bit 0 of CardType is set for a receiver and clear for a transmitter.
        EXPECT_EQ(cardlink::state().CardType & 1, c.receiver ? 1 : 0);
        // A successful Connect stores the port as digits, without the leading space the box shows.
        EXPECT_EQ(userSetting("StartUp", "PORT"), "7");
    }
    // Disconnect leaves the port alone and the card's menus as they are.
    const int frames = sim.frames().size();
    child<QPushButton>("cmdDisconnect")->click();
    EXPECT_FALSE(cardlink::state().Connected);
    EXPECT_EQ(text("cmdConnect"), "C&onnect");
    EXPECT_FALSE(shown("txtNameCard"));
    // The Disconnected look names neither mnuParams nor the card's menus, so they stay as the last
    // card left them.
    EXPECT_TRUE(enabled("mnuParams"));
    EXPECT_EQ(sim.frames().size(), frames);
}

// The first two cases spoil the identity answer, the last two only the answer to the parameter
// request.
TEST_F(ProgramFixture, connectWithoutACardOrWithoutParameters) {
    const struct {
        const char* name;
        cardsim::Fault identityFault;
        cardsim::Fault parametersFault;
        int parametersParam;
        const char* message;
    } cases[] = {
        {"no answer", cardsim::Fault::Silence, cardsim::Fault::None, 0, kCheckUsbText},
        {"wrong card", cardsim::Fault::WrongPrefix, cardsim::Fault::None, 0, kCheckUsbText},
        {"no parameter block", cardsim::Fault::None, cardsim::Fault::Silence, 0, kNoParametersText},
        {"18 bytes of parameters", cardsim::Fault::None, cardsim::Fault::Short, 6 + 18, kNoParametersText},
    };
    startProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs::clear();
        QFile::remove(SettingsStore(dir.path()).userFilePath());
        // Armed before Connect so that it hits the identity exchange; the parameter fault is armed
        // later, when PARR is seen.
        sim.setFault(c.identityFault, 0, 1);
        auto connection = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived,
                                           [&](const cardsim::FrameRecord& f) {
                                               if (f.bytes.startsWith("PARR"))
                                                   sim.setFault(c.parametersFault, c.parametersParam, 1);
                                           });
        {
            // Each case expects exactly its own box during Connect.
            const testsupport::ExpectedBoxes expected({c.message});
            connectOnPort(" 7");
        }
        QObject::disconnect(connection);

        EXPECT_EQ(dialogs::shownMessages(), QStringList({c.message}));
        EXPECT_EQ(dialogs::shown().first().title, "Trivelm");
        EXPECT_FALSE(cardlink::state().Connected);
        EXPECT_TRUE(enabled("cmdConnect"));
        EXPECT_EQ(text("cmdConnect"), "C&onnect");
        EXPECT_FALSE(enabled("cmdDisconnect"));
        EXPECT_TRUE(enabled("SpinButton1"));
        EXPECT_FALSE(enabled("cmdSync"));
        EXPECT_FALSE(shown("txtNameCard"));
        EXPECT_FALSE(shown("txtFwv"));
        EXPECT_FALSE(enabled("mnuParams"));
        const bool identityAnswered = c.identityFault == cardsim::Fault::None;
        // The port is stored as soon as the identity answers, even when the parameters then fail;
        // the settings file was removed at the top of the case, so a card that never answered
        // leaves the entry empty.
        EXPECT_EQ(userSetting("StartUp", "PORT"), identityAnswered ? "7" : "");
        sim.clearFault();
    }
}

// The main window closed while Display Adjustment reads the card's parameters (as the program closes it:
// Exit, or the link's closing of every window): the item stops there. Going on, it would tell of the DVI
// input it read in a box, over a window that is gone.
TEST_F(ProgramFixture, displayAdjustmentStopsWhereTheMainWindowClosesDuringItsParameterRead) {
    // A DVI transmitter is connected first, so Display Adjustment has a DVI input to report if it
    // goes on.
    startProgram();
    sim.config().dvi = true;
    connectOnPort(" 7");
    ASSERT_TRUE(cardlink::state().Connected);
    dialogs::clear();
    // Closed during the pause after the parameter block has come: the read itself is whole.
    bool blockSent = false;
    // Marks the moment the card has sent its parameter block.
    testsupport::onNextRequest(sim, "PARR", [&] { blockSent = true; });
    // Closes the window at the first pause after the block came; std::exchange clears the flag so
    // later pauses close nothing.
    clock.onPause = [&](int) {
        if (std::exchange(blockSent, false)) window().close();
    };
    action("mnuDisplayAdj")->trigger();
    // Cleared so that pauses after this test's trigger run no hook.
    clock.onPause = nullptr;

    EXPECT_FALSE(window().isVisible());
    // Closing the main window asks the program to exit; no box is shown and no window stays
    // loaded.
    EXPECT_TRUE(cardlink::state().ExitRequested);
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_EQ(windowRegistry().loadedNames(), QStringList{});
}

// Another program holds the port: Connect tries it once, without waiting and without a frame, and names the
// port and its holder rather than the cable. A number that is not tried says nothing of that earlier port,
// and once the port is free Connect finds the card.
TEST_F(ProgramFixture, connectOnAPortAnotherProgramHoldsSaysSo) {
    // While another program holds the device, Connect must neither write a frame nor blame the
    // cable.
    startProgram();
    testsupport::PortHolder holder;
    ASSERT_TRUE(holder.hold(sim.devicePath(), 30000));
    // Covers the whole test: the held-port box for port 7 and the plain box for port 99999.
    const testsupport::ExpectedBoxes expected(
        {"The port " + sim.devicePath() + " is held by another program.", kCheckUsbText});
    dialogs::clear();
    sim.clearFrames();
    connectOnPort(" 7");
    EXPECT_EQ(dialogs::shownMessages(),
              QStringList({"The port " + sim.devicePath() + " is held by another program."}));
    EXPECT_EQ(dialogs::shown().first().title, "Trivelm");
    // No frame reached the card: the held port was not written to.
    EXPECT_TRUE(sim.frames().isEmpty());
    EXPECT_FALSE(cardlink::state().Connected);
    EXPECT_EQ(text("cmdConnect"), "C&onnect");
    EXPECT_FALSE(enabled("mnuParams"));

    dialogs::clear();
    // 99999 is not tried at all, so its box says nothing of the port held earlier.
    connectOnPort("99999");
    EXPECT_EQ(dialogs::shownMessages(), QStringList({kCheckUsbText}));

    // Once the holder lets go, the same port number connects with no box.
    holder.release();
    dialogs::clear();
    connectOnPort(" 7");
    EXPECT_TRUE(cardlink::state().Connected);
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
}

TEST_F(ProgramFixture, connectReenablesTheCardButtonsOfOpenWindows) {
    // Allows the box from the failed Connect at the end of the test.
    const testsupport::ExpectedBoxes noCard({kCheckUsbText});
    WindowRegistry& registry = windowRegistry();
    registry.registerFactory("frmTransmitter", [] { return new CardWindow; });
    registry.registerFactory("frmConsole", [] { return new CardWindow; });
    registry.registerFactory("frmStatus", [] { return new OtherWindow; });
    startProgram();
    // Loads each window through its factory, so all three are open when Connect runs.
    for (const char* name : {"frmTransmitter", "frmConsole", "frmStatus"})
        registry.window(name);
    // A mouse click through QTest, so Connect runs from real input rather than through click().
    QTest::mouseClick(child<QPushButton>("cmdConnect"), Qt::LeftButton);
    for (const char* name : {"frmTransmitter", "frmConsole"})
        EXPECT_EQ(dynamic_cast<CardWindow*>(registry.find(name))->connects, 1) << name;
    // A failed Connect tells nobody.
    child<QPushButton>("cmdDisconnect")->click();
    // Makes the next identity exchange go unanswered, so the second Connect fails.
    sim.setFault(cardsim::Fault::Silence, 0, 1);
    QTest::mouseClick(child<QPushButton>("cmdConnect"), Qt::LeftButton);
    // Still 1: the failed Connect told frmConsole nothing more.
    EXPECT_EQ(dynamic_cast<CardWindow*>(registry.find("frmConsole"))->connects, 1);
}

// ---------------------------------------------------------------------------------------------
// Port box and spinner

TEST_F(ProgramFixture, spinnerStaysWithinTwoToSixteenAndTheBoxTakesDigitsOnly) {
    // Traced steps: down from " 3" gives " 2"; down at " 2" and up at " 16" stay put; up at "25"
    // leaves the text untouched, down from it gives " 24", and up from an empty box gives " 1".
    startProgram();
    auto* box = child<QLineEdit>("txtCom");
    auto* spin = child<SpinButton>("SpinButton1");
    const struct {
        const char* before;
        bool up;
        const char* after;
    } steps[] = {
        {" 3", false, " 2"}, {" 2", false, " 2"},  {" 15", true, " 16"}, {" 16", true, " 16"},
        {"25", true, "25"},  {"25", false, " 24"}, {"", true, " 1"},
    };
    for (const auto& s : steps) {
        box->setText(s.before);
        (s.up ? spin->upButton() : spin->downButton())->click();
        EXPECT_EQ(box->text(), s.after) << s.before << (s.up ? " up" : " down");
    }

    // The box keeps only digits: "a2.-" typed after "1" leaves "12"; Backspace, Home and Delete
    // still edit as usual.
    box->setText("1");
    box->setFocus();
    box->end(false);
    QTest::keyClicks(box, "a2.-");
    EXPECT_EQ(box->text(), "12");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "1");
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), "");
    // Tab still moves on to the next control.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_FALSE(box->hasFocus());
}

TEST_F(ProgramFixture, aTypedPortIsUsedAsItIs) {
    const testsupport::ExpectedBoxes noCard({kCheckUsbText});
    // PortDevice holds a path with %1, which is filled in with the typed port number.
    storeUserSetting("StartUp", "PortDevice", dir.filePath("port%1"));
    startProgram();
    dialogs::clear();
    // 25 is past the spinner's range but is typed, so the device tried is port25, without a
    // leading space; nothing exists there, so the box says to check USB.
    connectOnPort("25");
    EXPECT_EQ(cardlink::DeviceLinkProbe::transport(program->link()).device(), dir.filePath("port25"));
    EXPECT_EQ(dialogs::shownMessages(), QStringList({kCheckUsbText}));

    // A number no port can have is not tried at all.
    dialogs::clear();
    // Emptied first, so that an unchanged empty value shows that 99999 set no device.
    cardlink::DeviceLinkProbe::transport(program->link()).setDevice({});
    connectOnPort("99999");
    EXPECT_EQ(cardlink::DeviceLinkProbe::transport(program->link()).device(), "");
    EXPECT_EQ(dialogs::shownMessages(), QStringList({kCheckUsbText}));
}

// ---------------------------------------------------------------------------------------------
// Access codes

TEST_F(ProgramFixture, accessCodesRevealTheServiceMenus) {
    // The menus a valid code shows and enables.
    const char* const items[] = {"mnuLaser", "mnuPanel", "mnuTransmitter", "mnuAutoPresets", "mnuFile2Mem"};
    const struct {
        const char* name;
        std::optional<QString> answer;
        Qt::KeyboardModifiers keys;
        bool prompted;
        bool revealed;
        bool dumpShown;
    } cases[] = {
        {"first code", QString(testsupport::kServiceCode), Qt::ControlModifier | Qt::ShiftModifier, true,
         true, false},
        {"first code in lower case", QString(testsupport::kServiceCode).toLower(),
         Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, true, true, false},
        {"second code", QString(testsupport::kFullCode), Qt::ControlModifier | Qt::ShiftModifier, true, true,
         true},
        {"empty", QString(), Qt::ControlModifier | Qt::ShiftModifier, true, false, false},
        {"cancel", std::nullopt, Qt::ControlModifier | Qt::ShiftModifier, true, false, false},
        {"wrong code", QString("QOLVX"), Qt::ControlModifier | Qt::ShiftModifier, true, false, false},
        {"without Shift", QString(testsupport::kServiceCode), Qt::ControlModifier, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program per case, so menus revealed in one case do not carry into the next.
        program.reset();
        dialogs::clear();
        QFile::remove(SettingsStore(dir.path()).userFilePath());
        startProgram();
        // A receiver hides "Import &Monitor File"; a code shows it again.
        sim.config().receiver = true;
        connectOnPort();
        ASSERT_FALSE(shown("mnuFile2Mem"));
        // nullopt answers the prompt with a cancel.
        dialogs::answerNextInput(c.answer);
        // The code prompt opens on Ctrl+Shift+E pressed in the port box.
        QTest::keyClick(child<QLineEdit>("txtCom"), Qt::Key_E, c.keys);
        const QList<dialogs::Shown> asked = dialogs::shown();
        ASSERT_EQ(asked.size(), c.prompted ? 1 : 0);
        if (c.prompted) {
            EXPECT_EQ(asked[0].kind, dialogs::Kind::Input);
            EXPECT_EQ(asked[0].text, "Enter your password :");
            EXPECT_EQ(asked[0].title, "Trivelm");
            EXPECT_EQ(asked[0].echo, InputEcho::Masked);
        }
        for (const char* item : items) {
            EXPECT_EQ(shown(item), c.revealed) << item;
            // mnuLaser and mnuFile2Mem are enabled by design even while hidden; the other items
            // are enabled only by a code.
            EXPECT_EQ(enabled(item),
                      c.revealed || QByteArray(item) == "mnuLaser" || QByteArray(item) == "mnuFile2Mem")
                << item;
        }
        // Only the full code also shows the autopreset dump item.
        EXPECT_EQ(shown("mnuReadAutopresets"), c.dumpShown);
        // The simulator's settings outlive the program reset, so the receiver flag is put back for
        // the next case.
        sim.config().receiver = false;
    }
}

// Runs the real input dialog and accepts the full code typed in lower case, to check that the text
// is masked.
TEST_F(ProgramFixture, thePasswordIsTypedIntoAMaskedPrompt) {
    startProgram();
    dialogs::setUnattended(false);
    const testsupport::RealBoxes realBoxes({"Enter your password :"});
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    // The zero-delay timer fires once the dialog's own event loop is running, so the prompt is the
    // active modal widget by then.
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // Inside the lambda the assertion only returns from the lambda; the checks after keyClick
        // still run.
        ASSERT_NE(prompt, nullptr);
        echo = prompt->textEchoMode();
        prompt->setTextValue(QString(testsupport::kFullCode).toLower());
        prompt->accept();
    });
    QTest::keyClick(child<QLineEdit>("txtCom"), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_TRUE(shown("mnuReadAutopresets"));
}

// ---------------------------------------------------------------------------------------------
// Window position, resizing and closing

TEST_F(ProgramFixture, theWindowComesBackOnTheScreen) {
    // Layout is stored as "x,y" in twips; an x of 200000 puts the window's right edge at the
    // screen's edge, while y stays 200 twips.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    {
        storeUserSetting("frmStart", "Layout", "200000,200");
        startProgram();
        const QRect frame = window().frameGeometry();
        EXPECT_NEAR(frame.x() + frame.width(), screen.width(), 1);
        EXPECT_NEAR(frame.y(), controls::twipsToPixels(200), 1);
    }
    {
        program.reset();
        // A negative x brings the window's left edge to 0.
        storeUserSetting("frmStart", "Layout", "-300,200");
        startProgram();
        EXPECT_EQ(window().frameGeometry().x(), 0);
        EXPECT_NEAR(window().frameGeometry().y(), controls::twipsToPixels(200), 1);
    }
    // Closing stores where the window stands.
    window().move(controls::twipsToPixels(QPoint(1200, 900)));
    window().close();
    EXPECT_EQ(userSetting("frmStart", "Layout"), "1200,900");
    EXPECT_TRUE(cardlink::state().ExitRequested);
}

// Exit stands at the bottom, 8 pixels (120 twips) from the right edge, as opened and resized.
TEST_F(ProgramFixture, resizingKeepsExitInTheCornerAndTheTitleCentred) {
    // The first pass grows the window by nothing, so the layout is checked as opened; the second
    // grows it by 200 x 100 pixels.
    startProgram();
    const QSize grown[] = {{0, 0}, {200, 100}};
    for (const QSize& by : grown) {
        SCOPED_TRACE(testing::Message() << "grown by " << by.width() << " x " << by.height());
        window().resize(window().size() + by);
        // Lets the resize event and the layout it triggers run before the geometry is read.
        QApplication::processEvents();
        QWidget* client = window().centralWidget();
        auto* exit = child<QPushButton>("cmdExit");
        EXPECT_EQ(exit->geometry().bottom(), client->rect().bottom());
        EXPECT_EQ(client->rect().right() - exit->geometry().right(), 8);
        auto* title = child<QWidget>("ImageTitle");
        EXPECT_NEAR(title->geometry().center().x(), client->rect().center().x(), 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The presets database

// The resolution lists come from the database as the main window opens it (zero entries left out)
// and name the card's mode with its codes; they go with the database.
TEST_F(ProgramFixture, theResolutionListsComeFromTheDatabase) {
    // The seed traced: vGroups take the first value of each vertical pair with the zero left out,
    // giving 60 and 75; vBorders keep every second value, 25 included; hBorders leave out the 0.
    const QString key = "test-key";
    presetsdb::SeedContent seed;
    seed.vValues = {{60, 3000}, {0, 25}, {75, 2600}};
    seed.hBorders = {500, 0, 700, 900};
    seed.codes = {{1, "640x480x60"}, {17, "800x600x60"}, {18, "1024x768x75"}};
    QFile schemaFile(QDir(testsupport::sourceDir()).filePath("resources/db/schema.sql"));
    ASSERT_TRUE(schemaFile.open(QIODevice::ReadOnly));
    // Built with the key that the defaults file is then given, so the database opens at start.
    databasePath = dir.filePath("DBDefaults.MDB");
    ASSERT_TRUE(
        presetsdb::buildDatabase(databasePath, key, QString::fromUtf8(schemaFile.readAll()), seed).ok());
    storeDefault("Database", "Key", key);
    startProgram();
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_NE(cardlink::state().Db, nullptr);
    const auto& lists = shell::shellState().ResolutionLists;
    ASSERT_TRUE(lists.has_value());
    EXPECT_EQ(lists->vGroups, QStringList({"60", "75"}));
    EXPECT_EQ(lists->vBorders, QStringList({"3000", "25", "2600"}));
    EXPECT_EQ(lists->hBorders, QStringList({"500", "700", "900"}));

    // A parameter block with the vertical period count in bytes 15-16 and the horizontal in 17-18.
    auto block = [](int vertical, int horizontal) {
        QByteArray b(18, '\0');
        b[14] = char(vertical >> 8);
        b[15] = char(vertical & 0xFF);
        b[16] = char(horizontal >> 8);
        b[17] = char(horizontal & 0xFF);
        return b;
    };
    const struct {
        int vertical;
        int horizontal;
        const char* name;
    } modes[] = {
        {3100, 1200, "640x480x60"},  // above the first vertical border; half the count, 600, past 500 only
        {2800, 1200, "800x600x60"},  // between the vertical borders 3000 and 25
        {2800, 1600, "1024x768x75"}, // half the count, 800, between 700 and 900
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(shell::currentResolutionName(block(m.vertical, m.horizontal)).toStdString(), m.name);
    }

    // Destroying the program closes the database and drops the lists, after which no name is
    // found.
    program.reset();
    EXPECT_EQ(cardlink::state().Db, nullptr);
    EXPECT_FALSE(shell::shellState().ResolutionLists.has_value());
    EXPECT_EQ(shell::currentResolutionName(block(2800, 1200)), "");
}

// Without a usable database the card still connects on the stored port 3 and the service code
// still works, but the items that need the database stay disabled.
TEST_F(ProgramFixture, withoutItsDatabaseTheProgramRunsOnWithThoseItemsDisabled) {
    for (const char* why : {"missing", "wrong key"}) {
        SCOPED_TRACE(why);
        program.reset();
        dialogs::clear();
        if (QByteArray(why) == "missing") {
            databasePath = dir.filePath("nothing-here.MDB");
        } else {
            databasePath = QDir(testsupport::buildDir()).filePath("DBDefaults.MDB");
            storeDefault("Database", "Key", "not the key");
        }
        storeUserSetting("StartUp", "PORT", "3");
        // The one box that tells why the database cannot be used.
        dialogs::answerNextMessage(shell::MsgAnswer::Ok);
        startProgram();
        ASSERT_EQ(dialogs::shownMessages().size(), 1);
        EXPECT_TRUE(dialogs::shownMessages()[0].contains("DBDefaults.MDB") ||
                    dialogs::shownMessages()[0].contains("nothing-here.MDB"));
        // The box names the file and never shows the key.
        EXPECT_FALSE(dialogs::shownMessages()[0].contains("not the key"));
        // A key the database refuses comes with the installation: the box names the file it is read from,
        // and ends with what to do.
        if (QByteArray(why) == "wrong key") {
            EXPECT_TRUE(dialogs::shownMessages()[0].startsWith(
                "The presets database \"" + QDir::toNativeSeparators(databasePath) +
                "\" cannot be opened with the database key from the installation's defaults file (the key is "
                "wrong or the file is not a database).\n"))
                << dialogs::shownMessages()[0].toStdString();
            EXPECT_TRUE(dialogs::shownMessages()[0].contains(
                "\nThe key is the entry [Database] Key of the defaults file " +
                dir.filePath(QString::fromLatin1(kDefaultsFileName)) + ".\n"))
                << dialogs::shownMessages()[0].toStdString();
            EXPECT_TRUE(dialogs::shownMessages()[0].endsWith(
                "\nRestore the defaults file and the presets database from the installation; in a build from "
                "source, scripts/run puts them back."))
                << dialogs::shownMessages()[0].toStdString();
        }
        EXPECT_EQ(cardlink::state().Db, nullptr);
        EXPECT_FALSE(shell::shellState().ResolutionLists.has_value());
        EXPECT_TRUE(cardlink::state().Connected);
        EXPECT_EQ(text("txtNameCard"), "Transmitter");
        dialogs::answerNextInput(QString(testsupport::kServiceCode));
        QTest::keyClick(child<QLineEdit>("txtCom"), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(enabled("mnuPanel"));
        for (const char* item : {"mnuDisplayAdj", "mnuDatabase", "mnuAutoPresets"})
            EXPECT_FALSE(enabled(item)) << item;
    }
}

// Each case replaces the defaults file and checks that one real box opens, with the exact text,
// before anything else the start shows.
TEST_F(ProgramFixture, aDefaultsFileThatIsNotWholeIsToldInOneBoxAsTheProgramStarts) {
    const QString path = dir.filePath(QString::fromLatin1(kDefaultsFileName));
    QFile shipped(path);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray whole = shipped.readAll();
    shipped.close();
    // The service value is read from the file as shipped; the cut and plain-text cases need it to
    // be present.
    const QByteArray service = QSettings(path, QSettings::IniFormat).value("AccessCodes/Service").toByteArray();
    ASSERT_FALSE(service.isEmpty());
    // The box ends with what to do.
    const QString restore =
        "\nRestore the file from the installation; in a build from source, scripts/run puts it back.";
    const QString withoutDatabase =
        "\nThe program runs on without its presets database: Display Adjustment, List "
        "of Presets and Load Auto Presets are not available." +
        restore;
    const struct {
        const char* name;
        std::optional<QByteArray> contents; // nothing: no file; "|": a pipe
        QString told;                       // after "The defaults file <path> "
        bool databaseOpens;
    } cases[] = {
        {"whole", whole, {}, true},
        // The fixture's file holds its sections in the order of their names: the database key and the
        // port device come after the codes.
        {"cut inside the service code", whole.left(whole.indexOf(service) + 20),
         "is damaged, so the service code does not work and the presets database cannot be opened.\n"
         "The entry [AccessCodes] Service must be 32 hexadecimal digits, a colon and 64 hexadecimal digits. "
         "The entry [Database] Key must not be empty." +
             withoutDatabase,
         false},
        {"missing", std::nullopt,
         "is missing, so the service code and the full access code do not work and the presets database "
         "cannot be opened." +
             withoutDatabase,
         false},
        // Never opened: the start would wait on it for ever.
        {"a pipe", QByteArray("|"),
         "cannot be read (it is not a file), so the service code and the full access code do not work and "
         "the presets database cannot be opened." +
             withoutDatabase,
         false},
        {"a NUL inside the database key", QByteArray(whole).replace("\nKey=", QByteArray("\nKey=\0", 7)),
         "is damaged, so the presets database cannot be opened.\nThe entry [Database] Key must not hold a "
         "NUL character." +
             withoutDatabase,
         false},
        {"the service code as plain text", QByteArray(whole).replace(service, "QOLVP"),
         "is damaged, so the service code does not work.\nThe entry [AccessCodes] Service must be 32 "
         "hexadecimal digits, a colon and 64 hexadecimal digits." +
             restore,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        dialogs::clear();
        QFile::remove(path);
        // "|" stands for a named pipe rather than file contents; mkfifo returns 0 on success.
        if (c.contents == QByteArray("|")) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (c.contents) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.contents);
        }
        // The box runs for real: it is seen whole and closed with its button, as the user does.
        const QString told = c.told.isEmpty() ? QString() : "The defaults file " + path + " " + c.told;
        const testsupport::RealBoxes realBox({told});
        bool boxSeen = false;
        // Boxes run for real only when one is due; otherwise the dialogs stay unattended.
        dialogs::setUnattended(c.told.isEmpty());
        if (!c.told.isEmpty())
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                boxSeen = true;
                // The case's position in the table, taken from the pointer difference, numbers the
                // screenshot.
                testsupport::saveScreenshot(box, QStringLiteral("defaults_file_box_%1.png").arg(&c - cases));
                testsupport::expectControlsReadable(box, c.name);
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
        startProgram();
        // Back to unattended, so the code prompt below is answered by answerNextInput.
        dialogs::setUnattended(true);
        EXPECT_EQ(boxSeen, !c.told.isEmpty());
        const QStringList messages = dialogs::shownMessages();
        if (c.told.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        } else {
            // One box, first: it says what the presets database lacks too.
            ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
            EXPECT_EQ(messages[0].toStdString(), told.toStdString());
            EXPECT_EQ(dialogs::shown()[0].title, "Trivelm");
        }
        EXPECT_EQ(cardlink::state().Db != nullptr, c.databaseOpens);
        // The service code opens the service windows only where the box does not name it.
        dialogs::clear();
        dialogs::answerNextInput(QString(testsupport::kServiceCode));
        QTest::keyClick(child<QLineEdit>("txtCom"), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        // mnuPanel shows only where the box did not say that the service code does not work: for
        // the whole file and for the NUL in the key.
        EXPECT_EQ(shown("mnuPanel"), !c.told.contains("the service code"));
        EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    }
}

// Only names with the exact prefix and a six-character suffix that are plain files are removed;
// five- or seven-character suffixes, another base name and a link of the right form all stay.
TEST_F(ProgramFixture, aStartRemovesOnlyTheNewFilesThatAStoreCutShortLeftBesideTheSettingsFile) {
    const QString user = SettingsStore(dir.path()).userFilePath();
    const QDir folder = QFileInfo(user).dir();
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    const QStringList unfinished = {"Trivelm.ini.trivelm-unfinished-AbCdEf",
                                    "Trivelm.ini.trivelm-unfinished-x1Y2z3"};
    // The user's own files, some of names like those other programs give their new files, and a link of
    // the program's own form. ("Trivelm.ini.lock" is the lock every store and this sweep take, as
    // QSettings does.)
    const QStringList others = {"Trivelm.ini",
                                "Trivelm.ini.backup",
                                "Trivelm.ini.241201",
                                "Trivelm.ini.orig01",
                                "Trivelm.ini.before",
                                "Trivelm.ini.trivelm-unfinished-AbCdE",
                                "Trivelm.ini.trivelm-unfinished-AbCdEfG",
                                "Other.ini.trivelm-unfinished-AbCdEf",
                                "Trivelm.ini.trivelm-unfinished-L1nk00"};
    // Every name but the last is written as a plain file; the last is made a symbolic link below.
    for (const QString& name : unfinished + others.mid(0, others.size() - 1))
        ASSERT_TRUE(testsupport::putFile(folder.filePath(name), "[StartUp]\nPORT=3\n"));
    ASSERT_TRUE(QFile::link(folder.filePath("Trivelm.ini.backup"), folder.filePath(others.last())));
    startProgram();
    // Hidden and System widen the listing, so no leftover can escape the comparison for being one
    // of those kinds.
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList kept = others;
    left.sort();
    kept.sort();
    // Joined into one string, so a failure shows both whole lists.
    EXPECT_EQ(left.join(" ").toStdString(), kept.join(" ").toStdString());
    EXPECT_TRUE(QFileInfo(folder.filePath(others.last())).isSymLink());
}

// Exit must leave the settings file untouched, time and bytes, when the window was not moved, and
// change only the Layout value when it was.
TEST_F(ProgramFixture, exitStoresOnlyAMovedPositionAndKeepsEveryOtherLineOfTheFile) {
    const QString path = SettingsStore(dir.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const char* const kHandKept =
        "; kept by hand\n[frmStart]\nLayout=1200,900 ; where I like it\n\n[Mine]\nx = 1\n";
    QByteArray handKept = kHandKept;
    // The file as it was written a minute ago; then the program starts, and the user exits.
    const QDateTime written = QDateTime::currentDateTimeUtc().addSecs(-60);
    const auto exitAfter = [&](const QPoint& movedTo) {
        ASSERT_TRUE(testsupport::putFile(path, handKept));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Sets the time on the open file, after its contents are written and before the
            // program starts.
            ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        startProgram();
        settle();
        if (!movedTo.isNull()) window().move(controls::twipsToPixels(movedTo));
        // Exit clicked as the program runs: the main loop ends, and every window closes.
        QTimer::singleShot(0, [this] { QTest::mouseClick(child<QPushButton>("cmdExit"), Qt::LeftButton); });
        program->runMainLoop();
        EXPECT_TRUE(cardlink::state().ExitRequested);
        program.reset();
    };
    // Not moved: the file is not written at all, whatever the place typed by hand rounds to in pixels.
    for (const QByteArray& typed :
         {QByteArray("1200,900 ; where I like it"), QByteArray("1,2"), QByteArray("\"7,-7\"")}) {
        SCOPED_TRACE(typed.toStdString());
        handKept = QByteArray(kHandKept).replace("1200,900 ; where I like it", typed);
        exitAfter({});
        EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), written);
        EXPECT_EQ(testsupport::fileContents(path), handKept);
    }
    handKept = kHandKept;
    // Moved: only the position's value changes.
    exitAfter({2400, 1800});
    EXPECT_EQ(testsupport::fileContents(path).toStdString(),
              QByteArray(handKept).replace("1200,900 ;", "\"2400,1800\" ;").toStdString());
}

// Connect where the user's settings file cannot be written: the card is connected and shown as ever,
// then a box says the port number was not saved and why, and the file keeps the port stored before.
class SettingsFileFixture : public ProgramFixture {
protected:
    // failing returns an object whose lifetime is the failure; it is dropped as soon as Connect
    // returns. checkReason gets the text that follows the fixed start of the box.
    void connectWhereWritesFail(const std::function<std::shared_ptr<void>()>& failing,
                                const std::function<void(const QString& reason)>& checkReason) {
        storeUserSetting("StartUp", "PORT", "5");
        const QString path = SettingsStore(dir.path()).userFilePath();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // The card does not answer at start, so nothing connects and the later Connect has a port
        // to store.
        sim.setFault(cardsim::Fault::Silence); // no card on port 5 as the program starts
        startProgram();
        sim.clearFault();
        dialogs::clear();
        {
            // Held only over Connect; the checks after the block run with writes working again.
            const std::shared_ptr<void> failure = failing();
            // The box that says the port number was not saved, and why.
            dialogs::answerNextMessage(shell::MsgAnswer::Ok);
            connectOnPort(" 7");
        }
        EXPECT_TRUE(cardlink::state().Connected);
        EXPECT_EQ(text("txtNameCard"), "Transmitter");
        const QStringList messages = dialogs::shownMessages();
        ASSERT_EQ(messages.size(), 1);
        const QString told = "The port number is not saved to file " + path + ". ";
        ASSERT_TRUE(messages[0].startsWith(told)) << messages[0].toStdString();
        // The reason is whatever follows the fixed start of the text.
        checkReason(messages[0].mid(told.size()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        // The file still holds the earlier port.
        EXPECT_EQ(userSetting("StartUp", "PORT"), "5");
    }
};

TEST_F(ProgramFixture, aPipeInPlaceOfTheSettingsFileIsNeverOpenedAndConnectSaysThePortWasNotSaved) {
    const QString path = SettingsStore(dir.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The program must start without opening the pipe as a file.
    startProgram(); // opened, the pipe would keep it waiting for ever
    dialogs::clear();
    const QString told = "The port number is not saved to file " + path + ". It is not a file";
    const testsupport::ExpectedBoxes expected({told});
    connectOnPort(" 7");
    EXPECT_TRUE(cardlink::state().Connected);
    EXPECT_EQ(dialogs::shownMessages(), QStringList{told});
    // The pipe is still there and still not a plain file.
    EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    // Removes the pipe from the fixture's folder.
    QFile::remove(path);
}

TEST_F(ProgramFixture, connectSaysThePortWasNotSavedWhereASectionKeepsItFromBeingRead) {
    const QString path = SettingsStore(dir.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // [StartUp\A] sorts between [StartUp] and StartUp/PORT: no PORT line is read.
    const QByteArray file = "[StartUp]\nPORT=5\n[StartUp\\A]\nx=1\n";
    ASSERT_TRUE(testsupport::putFile(path, file));
    startProgram();
    dialogs::clear();
    const QString told =
        "The port number is not saved to file " + path +
        ". Its section [StartUp\\A] keeps the entry PORT of [StartUp] from being read; rename or "
        "remove that section.";
    const testsupport::ExpectedBoxes expected({told});
    connectOnPort(" 7");
    EXPECT_TRUE(cardlink::state().Connected);
    EXPECT_EQ(dialogs::shownMessages(), QStringList{told});
    // The file is left byte for byte as it was; nothing is renamed or removed.
    EXPECT_EQ(testsupport::fileContents(path), file);
}

TEST_F(SettingsFileFixture, onAFullDiskConnectSaysThePortWasNotSavedAndWhy) {
    testsupport::FullFolder full(QFileInfo(SettingsStore(dir.path()).userFilePath()).path());
    // Skipped where the folder cannot be made a small file system.
    if (!full.mounted()) GTEST_SKIP() << "this test may not mount a file system here";
    connectWhereWritesFail(
        [&] {
            full.fill();
            // The folder, owned by the test, stays full after this lambda returns, so an empty
            // pointer is enough.
            return std::shared_ptr<void>();
        },
        [](const QString& reason) { EXPECT_EQ(reason, "No space left on device"); });
}

TEST_F(SettingsFileFixture, pastAFileSizeLimitConnectSaysThePortWasNotSaved) {
    // The limit of 16 lasts as long as the returned object; only a non-empty reason is checked.
    connectWhereWritesFail([] { return std::make_shared<testsupport::FileSizeLimit>(16); },
                           [](const QString& reason) { EXPECT_FALSE(reason.isEmpty()); });
}
