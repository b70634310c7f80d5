#include "laser_editor.h"

#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "editor_window.h"
#include "laser_serial.h"
#include "module_state.h"
#include "twips.h"
#include "widget_factories.h"
#include "window_hold.h"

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
    setObjectName(m_section);
    setWindowTitle(title);
    controls::setEightPointFace(this);
}

LaserEditor::~LaserEditor() = default;

void LaserEditor::buildFileMenu() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    const auto item = [&](const char* name, const char* caption, void (LaserEditor::*handler)()) {
        QAction* a = mnuFile->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        shell::onCommand(a, this, handler,
                         handler == &LaserEditor::mnuClose_Click ? shell::Command::Closes
                                                                 : shell::Command::Runs);
        return a;
    };
    mnuLoad = item("mnuLoad", "&Load", &LaserEditor::mnuLoad_Click);
    mnuRead = item("mnuRead", "&Read", &LaserEditor::mnuRead_Click);
    item("mnuSaveN", "&Save Serial#", &LaserEditor::mnuSaveN_Click);
    item("mnuClose", "&Close", &LaserEditor::mnuClose_Click);
}

void LaserEditor::addStatusBox(QWidget* client, const QRect& place) {
    txtMsg = controls::statusBox(place, kStatusBackground, Qt::AlignCenter, client);
}

void LaserEditor::attachSerial() {
    LaserSerial::Hooks hooks;
    hooks.setBusy = [this](bool busy) {
        setButtonsEnabled(!busy);
        setFileLoadReadEnabled(!busy);
    };
    hooks.showStatus = [this](const QString& text) {
        return showStatus(text, txtSerial, kSerialStatusMs).windowOpen();
    };
    m_serial = new LaserSerial(txtSerial, std::move(hooks));
}

void LaserEditor::restorePosition() {
    shell::placeEditorWindow(this, m_section);
}

cardlink::Waited<void> LaserEditor::showStatus(const QString& text, const QWidget* over, int ms) {
    return shell::showStatusOverWaiting(txtMsg, text, over, ms);
}

cardlink::Waited<cardlink::ReadReply> LaserEditor::readSettingsReply() {
    return cardlink::deviceLink().ReadRegistersWaiting(cardlink::selector::LaserSettings, kSettingsReadCount);
}

void LaserEditor::setFileLoadReadEnabled(bool enabled) {
    mnuLoad->setEnabled(enabled);
    mnuRead->setEnabled(enabled);
}

void LaserEditor::setCardButtonsEnabled(bool enabled) {
    cmdRead->setEnabled(enabled);
    cmdLoad->setEnabled(enabled);
}

void LaserEditor::readCardOnOpening() {
    const shell::WindowHold hold(this);
    if (m_openingReadDone) return;
    m_openingReadDone = true;
    const cardlink::Waited<bool> begun = beginOpeningRead();
    if (!begun.windowOpen() || !*begun) return;
    const cardlink::Waited<cardlink::ReadReply> settings = readSettingsReply();
    if (!settings.windowOpen()) return;
    if (!showOpeningSettings(*settings).windowOpen()) return;
    if (!serial()->readAtOpening().windowOpen()) return;
    endOpeningRead();
}

void LaserEditor::cmdRead_Click() {
    const shell::WindowHold hold(this);
    setButtonsEnabled(false);
    setFileLoadReadEnabled(false);
    const cardlink::Waited<cardlink::ReadReply> settings = readSettingsReply();
    if (!settings.windowOpen()) return;
    const bool read = settings->ok() && SetToTable(settings->data);
    if (read && !cardlink::pauseWaiting(kReadSettleMs).windowOpen()) return;
    setButtonsEnabled(true);
    setFileLoadReadEnabled(true);
    showStatus(QString::fromLatin1(read ? kStatusReadOk : kStatusFailure), cmdRead, kReadStatusMs).lastStep();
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

void LaserEditor::mnuLoad_Click() {
    const shell::WindowHold hold(this);
    shell::clickOrSayNoConnectionWaiting(
        cmdLoad, [this] { cmdLoad_Click(); }, this)
        .lastStep();
}

void LaserEditor::mnuRead_Click() {
    const shell::WindowHold hold(this);
    shell::clickOrSayNoConnectionWaiting(
        cmdRead, [this] { cmdRead_Click(); }, this)
        .lastStep();
}

void LaserEditor::mnuSaveN_Click() {
    const shell::WindowHold hold(this);
    m_serial->save();
}

void LaserEditor::mnuClose_Click() {
    // The port is closed once the main loop's work, which may have it now, has ended.
    const shell::WindowHold hold(this);
    if (cardlink::hasDeviceLink()) cardlink::deviceLink().closePortIfOpen();
    close();
}

void LaserEditor::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept(); // the closing always goes on
}

void LaserEditor::Form_QueryUnload() {
    shell::storeWindowPositionOf(this, m_section);
}

} // namespace laser
