/*
 * Holds what both laser editors do alike around the card: the File menu, the status box, the
 * serial number's hooks, the opening read, Read and Load's first and last steps. Read and the
 * opening read both fetch the settings through readSettingsReply and hand them to the editor's
 * SetToTable or showOpeningSettings. Each card operation holds the buttons and File Load and Read
 * off while it awaits the card. The object name doubles as the settings section of the stored
 * position.
 */
#include "laser_editor.h"

#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "editor_window.h"
#include "laser_serial.h"
#include "module_state.h"
#include "twips.h"
#include "widget_factories.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>

namespace laser {

namespace {

constexpr quint32 kStatusBackground = 0xFFFFC0;

} // namespace

LaserEditor::LaserEditor(const char* name, const QString& title, QWidget* parent)
    : QMainWindow(parent), m_section(QString::fromLatin1(name)) {
    // m_section is both the object name and the key of the stored position, used by
    // restorePosition and on closing.
    setObjectName(m_section);
    setWindowTitle(title);
    controls::setEightPointFace(this);
}

LaserEditor::~LaserEditor() = default;

void LaserEditor::buildFileMenu() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    const auto item = [&](const char* name, const char* caption) {
        QAction* a = mnuFile->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuLoad = item("mnuLoad", "&Load");
    mnuRead = item("mnuRead", "&Read");
    // mnuLoad stays unconnected here: each editor connects it to its own Load.
    shell::onCommand(mnuRead, this, &LaserEditor::mnuRead_Click);
    shell::onCommand(item("mnuSaveN", "&Save Serial#"), this, &LaserEditor::mnuSaveN_Click);
    shell::onCommand(item("mnuClose", "&Close"), this, &LaserEditor::mnuClose_Click, shell::Command::Closes);
}

void LaserEditor::addStatusBox(QWidget* client, const QRect& place) {
    txtMsg = controls::statusBox(place, kStatusBackground, Qt::AlignCenter, client);
}

void LaserEditor::attachSerial() {
    LaserSerial::Hooks hooks;
    // While Save Serial# runs, both the editor's buttons and File Load and Read are off.
    hooks.setBusy = [this](bool busy) {
        setButtonsEnabled(!busy);
        setFileLoadReadEnabled(!busy);
    };
    hooks.showStatus = [this](QString text) {
        return showStatus(std::move(text), txtSerial, kSerialStatusMs);
    };
    m_serial = new LaserSerial(txtSerial, std::move(hooks));
}

void LaserEditor::restorePosition() {
    shell::placeEditorWindow(this, m_section);
}

cardlink::LinkTask<void> LaserEditor::showStatus(QString text, const QWidget* over, int ms) {
    co_await shell::showStatusOver(txtMsg, text, over, ms);
}

cardlink::LinkTask<cardlink::ReadReply> LaserEditor::readSettingsReply() {
    co_return co_await cardlink::deviceLink().ReadRegisters(cardlink::selector::LaserSettings,
                                                            kSettingsReadCount);
}

void LaserEditor::setFileLoadReadEnabled(bool enabled) {
    mnuLoad->setEnabled(enabled);
    mnuRead->setEnabled(enabled);
}

void LaserEditor::setCardButtonsEnabled(bool enabled) {
    cmdRead->setEnabled(enabled);
    cmdLoad->setEnabled(enabled);
}

shell::Op LaserEditor::readCardOnOpening() {
    // The flag is set before the first await, so a second call made while the first is suspended
    // returns at once.
    if (m_openingReadDone) co_return;
    m_openingReadDone = true;
    // False means no card: then nothing is read and endOpeningRead does not run.
    if (!co_await beginOpeningRead()) co_return;
    const cardlink::ReadReply settings = co_await readSettingsReply();
    co_await showOpeningSettings(settings);
    // Its result is not checked here: readAtOpening empties the box itself on a failed read.
    co_await serial()->readAtOpening();
    endOpeningRead();
}

shell::Op LaserEditor::cmdRead_Click() {
    setButtonsEnabled(false);
    setFileLoadReadEnabled(false);
    const cardlink::ReadReply settings = co_await readSettingsReply();
    // SetToTable runs only on an ok reply; a reply too short for the rows leaves them as they
    // were, so both failures end in Failure.
    const bool read = settings.ok() && SetToTable(settings.data);
    // Only a successful read waits kReadSettleMs, 500 ms, before the controls come back.
    if (read) co_await cardlink::pause(kReadSettleMs);
    setButtonsEnabled(true);
    setFileLoadReadEnabled(true);
    // The status appears after the controls are back, over cmdRead for 2000 ms.
    co_await showStatus(QString::fromLatin1(read ? kStatusReadOk : kStatusFailure), cmdRead, kReadStatusMs);
}

void LaserEditor::beginLoad() {
    setButtonsEnabled(false);
    cmdLoad->setText(QString::fromLatin1(kLoadingCaption));
    setFileLoadReadEnabled(false);
}

void LaserEditor::endLoad() {
    setButtonsEnabled(true);
    cmdLoad->setText(QString::fromLatin1(kLoadCaption));
    setFileLoadReadEnabled(true);
}

shell::Op LaserEditor::mnuRead_Click() {
    co_await shell::clickOrSayNoConnection(
        cmdRead, [this] { return cmdRead_Click(); }, this);
}

shell::Op LaserEditor::mnuSaveN_Click() {
    co_await m_serial->save();
}

shell::Op LaserEditor::mnuClose_Click() {
    // The port is closed once the main loop's work, which may have it now, has ended. The focus that the
    // closing menu gives back reaches the window first, while it is still shown: taken once it has
    // hidden, it would move on from the control that had it.
    if (cardlink::hasDeviceLink()) {
        co_await cardlink::passPendingEvents();
        co_await cardlink::deviceLink().closePortIfOpen();
    }
    close();
}

void LaserEditor::closeEvent(QCloseEvent* event) {
    // Runs for every close, from the menu or the window frame, so the position is stored each
    // time.
    Form_QueryUnload();
    event->accept(); // the closing always goes on
}

void LaserEditor::Form_QueryUnload() {
    shell::storeWindowPositionOf(this, m_section);
}

} // namespace laser
