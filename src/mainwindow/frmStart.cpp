/*
 * The program's main window. buildControls places controls from twip coordinates and buildMenus
 * builds the menu bar from the item tables. Both record each item's widget and/or action in
 * m_items, so applyLook can show, enable and label any item by its MainItem. Form_Load opens the
 * presets database and only then sets the version text and the position. Connect closes any open
 * port, tries the typed port, reads the card's parameter block and picks the look from it. Exit
 * and closing set ExitRequested and emit exitRequested. An event filter on the whole application
 * gives key preview and filters the port box.
 */
#include "frmStart.h"

#include "card_parameters.h"
#include "colors.h"
#include "command_gate.h"
#include "connection.h"
#include "device_link.h"
#include "dialogs.h"
#include "main_window_widgets.h"
#include "module_state.h"
#include "shell_state.h"
#include "test_bars.h"
#include "twips.h"
#include "value_conversions.h"
#include "window_hold.h"
#include "window_registry.h"
#include "window_roles.h"

#include "presets_database.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>

#ifndef TRIVELM_VERSION_MAJOR
// Used only when the build defines no version, in which case the status bar reads " Software
// Version 0.00 ".
#define TRIVELM_VERSION_MAJOR 0
#define TRIVELM_VERSION_MINOR 0
#define TRIVELM_VERSION_PATCH 0
#endif

namespace mainwindow {

using namespace shell;

namespace {

// Client area in twips.
constexpr int kClientWidth = 5700;
// Form_Load sizes the window to this client area plus the heights of the menu bar and the status
// bar.
constexpr int kClientHeight = 5445;
// The title picture, centred at the top.
constexpr int kTitleTop = 240;
constexpr int kTitleWidth = 3600;
constexpr int kTitleHeight = 720;
// Exit stands in the lower right corner, this far from the right edge.
constexpr int kExitRightMargin = 120;

constexpr quint32 kLampColour = 0x80FF80;   // &HBBGGRR: light green
constexpr quint32 kNoticeColour = 0xFFFFC0; // red 192, green 255, blue 255

// The menu bar: its menus, then their items as the rows of main_window_items.h make them.
struct Menu {
    MainItem menu;
    const char* caption;
};
// One entry per MAIN_WINDOW_MENUS row, in table order; each row expands to {MainItem::id, caption}
// and its objectName field is not used here. buildMenus creates the menus from this array before
// adding any items.
constexpr Menu kMenus[] = {
#define MAIN_WINDOW_MENU(id, objectName, caption) {MainItem::id, caption},
    MAIN_WINDOW_MENUS(MAIN_WINDOW_MENU)
#undef MAIN_WINDOW_MENU
};
struct MenuItem {
    MainItem item;
    MainItem menu; // the menu it stands in
    const char* caption;
    MenuItemState state;
    Command start;
    MenuCommand command;
};
// Each row keeps its menu, caption, MenuItemState and start Command along with its MenuCommand.
// buildMenus reads the state to set visibility, enabling and checking, and passes start and
// command to onCommand.
constexpr MenuItem kMenuItems[] = {
#define MAIN_WINDOW_MENU_ITEM(id, objectName, menu, caption, state, start, command)                          \
    {MainItem::id, MainItem::menu, caption, MenuItemState::state, Command::start, command},
    MAIN_WINDOW_MENU_ITEMS(MAIN_WINDOW_MENU_ITEM)
#undef MAIN_WINDOW_MENU_ITEM
};

// Items that need the presets database; they stay disabled while there is none.
constexpr MainItem kDatabaseItems[] = {MainItem::DisplayAdjustment, MainItem::ListOfPresets,
                                       MainItem::LoadAutoPresets};

// Windows the link's error paths leave open.
const QStringList& keptWindows() {
    // A function-local static, built on the first call. closeOtherWindows spares only the window
    // registered under this name, which is this one.
    static const QStringList names{QString::fromLatin1(frmStart::kName)};
    return names;
}

// A port number is a whole number the settings can hold.
constexpr int kHighestPort = 32767;

} // namespace

QString softwareVersionText(int major, int minor, int revision) {
    QString text = QStringLiteral(" Software Version %1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
    if (revision > 0) text += QStringLiteral(".%1").arg(revision);
    return text + QLatin1Char(' ');
}

// Controls and menus fill m_items before the window is registered under kName, the name
// keptWindows spares. The filter goes on qApp, so key presses to any widget reach eventFilter
// before the widget itself.
frmStart::frmStart(SettingsStore& settings, QWidget* parent) : ProgramWindow(parent), m_settings(settings) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Trivelm"));
    setWindowIcon(applicationIcon());
    buildControls();
    buildMenus();
    windowRegistry().addWindow(QString::fromLatin1(kName), this);
    setMainWindow(this);            // boxes whose own window is gone open over this one
    qApp->installEventFilter(this); // key preview: the window sees keys before its controls
}

// The module-wide Db and the resolution lists read from it are cleared only while Db still points
// at this window's database. Only then does m_db free it.
frmStart::~frmStart() {
    qApp->removeEventFilter(this);
    // Form_Unload: the database closes with the window.
    if (cardlink::state().Db == m_db.get()) {
        cardlink::state().Db = nullptr;
        shellState().ResolutionLists.reset();
    }
    m_db.reset();
}

// Every position and size is in twips and converted to pixels by place. Only controls placed with
// placeItem are recorded in m_items and can be reached by a look; the title, the port box, txtMsg
// and Exit are placed with place alone.
void frmStart::buildControls() {
    m_client = new MainBackground(this);
    setCentralWidget(m_client);
    m_client->installEventFilter(this);

    auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(controls::twipsToPixels(QRect(left, top, width, height)));
        return w;
    };
    auto placeItem = [this, &place](QWidget* w, MainItem item, int left, int top, int width, int height) {
        m_items[index(item)].widget = w;
        return place(w, itemObjectName(item), left, top, width, height);
    };
    auto lineEdit = [this](const char* text = "") {
        auto* e = new QLineEdit(QString::fromLatin1(text), m_client);
        return e;
    };

    m_imageTitle = new QLabel(m_client);
    // The pixel rectangle is worked out separately so the picture is drawn at the exact pixel size
    // of its box. Its left edge is at (5700 - 3600) / 2 = 1050 twips.
    const QRect title = controls::twipsToPixels(
        QRect((kClientWidth - kTitleWidth) / 2, kTitleTop, kTitleWidth, kTitleHeight));
    place(m_imageTitle, "ImageTitle", (kClientWidth - kTitleWidth) / 2, kTitleTop, kTitleWidth, kTitleHeight);
    m_imageTitle->setPixmap(titlePicture(title.size()));
    m_imageTitle->setAccessibleName(QStringLiteral("Trivelm")); // the name the picture shows

    auto* caption = new QLabel(QStringLiteral("Virtual COMM#  for USB"), m_client);
    caption->setWordWrap(true);
    place(caption, "lblCaptionCom", 360, 1440, 1575, 495);

    // The port box starts as "5". showAtStartUp later overwrites it with the port it is given.
    m_txtCom = lineEdit("5");
    m_txtCom->setAlignment(Qt::AlignCenter);
    // eventFilter lets only digits, Backspace and character 127 be typed in this box.
    m_txtCom->installEventFilter(this);
    place(m_txtCom, "txtCom", 1920, 1440, 495, 495);
    caption->setBuddy(m_txtCom); // named on the accessibility bus by its caption

    m_spin = new SpinButton(m_client);
    placeItem(m_spin, MainItem::PortSpin, 2415, 1440, 255, 495);
    connect(m_spin, &SpinButton::SpinUp, this, &frmStart::SpinButton1_SpinUp);
    connect(m_spin, &SpinButton::SpinDown, this, &frmStart::SpinButton1_SpinDown);
    m_spin->upButton()->setAccessibleName(QStringLiteral("Port Number Up"));
    m_spin->downButton()->setAccessibleName(QStringLiteral("Port Number Down"));

    m_cmdConnect = new QPushButton(QString::fromLatin1(text::Connect), m_client);
    placeItem(m_cmdConnect, MainItem::Connect, 2760, 1440, 975, 495);
    onCommand(m_cmdConnect, this, &frmStart::cmdConnect_Click);

    m_cmdDisconnect = new QPushButton(QStringLiteral("&Disconnect"), m_client);
    placeItem(m_cmdDisconnect, MainItem::Disconnect, 3840, 1440, 1095, 495);
    onCommand(m_cmdDisconnect, this, &frmStart::cmdDisconnect_Click);

    m_lblMassage = new QLabel(QStringLiteral("Make sure your device is connected to USB!"), m_client);
    m_lblMassage->setWordWrap(true);
    placeItem(m_lblMassage, MainItem::Hint, 720, 2160, 3855, 615);

    m_txtPar1 = lineEdit();
    placeItem(m_txtPar1, MainItem::SyncVertical, 1680, 3840, 975, 285);
    m_txtH = lineEdit();
    placeItem(m_txtH, MainItem::SyncHorizontal, 2760, 3840, 1095, 285);
    // No caption stands beside the sync values: they are named by what they show.
    m_txtPar1->setAccessibleName(QStringLiteral("Vertical Sync"));
    m_txtH->setAccessibleName(QStringLiteral("Horizontal Sync"));

    m_cmdSync = new QPushButton(QStringLiteral("Check &Sync"), m_client);
    placeItem(m_cmdSync, MainItem::Sync, 3960, 3840, 1215, 375);
    onCommand(m_cmdSync, this, &frmStart::cmdSync_Click);

    // The lamp always has this one colour; setSyncLamp lights or darkens it by showing or hiding
    // it.
    m_shp1 = new Shape(controls::toQColor(kLampColour), m_client);
    placeItem(m_shp1, MainItem::SyncLamp, 1560, 3960, 135, 135);

    auto* lblFwv = new QLabel(QStringLiteral("Firmware Version:"), m_client);
    lblFwv->setWordWrap(true); // two lines in its box, as the caption was laid out
    // The firmware caption, the firmware box and the card name start hidden. Looks show them
    // through their MainItem entries.
    placeItem(lblFwv, MainItem::FirmwareCaption, 1680, 4200, 1095, 495)->hide();
    m_txtFwv = lineEdit();
    m_txtFwv->setReadOnly(true);
    placeItem(m_txtFwv, MainItem::Firmware, 2760, 4200, 1095, 285)->hide();
    lblFwv->setBuddy(m_txtFwv);
    auto* txtNameCard = lineEdit();
    txtNameCard->setReadOnly(true);
    txtNameCard->setAlignment(Qt::AlignCenter);
    placeItem(txtNameCard, MainItem::CardName, 2760, 4560, 1095, 285)->hide();
    txtNameCard->setAccessibleName(QStringLiteral("Card Type"));

    // txtMsg is placed with place, not placeItem, so no look reaches it. It starts hidden with
    // placeholder text.
    m_txtMsg = lineEdit("Text1");
    QPalette notice = m_txtMsg->palette();
    notice.setColor(QPalette::Base, controls::toQColor(kNoticeColour));
    m_txtMsg->setPalette(notice);
    place(m_txtMsg, "txtMsg", 120, 1080, 1815, 375)->hide();
    m_txtMsg->setAccessibleName(QStringLiteral("Notice")); // no caption stands beside it

    m_cmdExit = new QPushButton(QStringLiteral("E&xit"), m_client);
    place(m_cmdExit, "cmdExit", 4680, 5040, 975, 350);
    // Exit asked for while the program cannot take it ends the program afterwards, as the close box does.
    onCommand(m_cmdExit, this, &frmStart::cmdExit_Click, Command::Closes);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // The panel stays empty until Form_Load, after the database, writes the software version into
    // it.
    m_versionPanel = new QLabel(status);
    m_versionPanel->setObjectName(QStringLiteral("Panel1"));
    status->addWidget(m_versionPanel);
    setStatusBar(status);
}

void frmStart::buildMenus() {
    // Indexed by MainItem, so each item finds its menu by the menu's MainItem.
    std::array<QMenu*, kItemCount> menus{};
    for (const Menu& m : kMenus) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(m.caption));
        menu->setObjectName(QString::fromLatin1(itemObjectName(m.menu)));
        menu->menuAction()->setObjectName(menu->objectName());
        menus[index(m.menu)] = menu;
        m_items[index(m.menu)].action = menu->menuAction();
    }
    for (const MenuItem& item : kMenuItems) {
        QAction* action = menus[index(item.menu)]->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(itemObjectName(item.item)));
        // Shown and Checkable items are visible. Only HiddenDisabled starts disabled, so a hidden
        // item of any other state is enabled and can be shown later by a look.
        action->setVisible(item.state == MenuItemState::Shown || item.state == MenuItemState::Checkable);
        action->setEnabled(item.state != MenuItemState::HiddenDisabled);
        action->setCheckable(item.state == MenuItemState::Checkable);
        m_items[index(item.item)].action = action;
    }
    // Exit asked for while nothing may start is kept as a close request.
    for (const MenuItem& item : kMenuItems) {
        const MenuCommand command = item.command;
        // Commands are connected only after every action exists. An item with its own operation
        // connects directly; any other item runs runMenuCommand with its MenuCommand, which the
        // lambda copies.
        if (command.operation != nullptr)
            onCommand(menuItem(item.item), this, command.operation, item.start);
        else
            onCommand(
                menuItem(item.item), this, [this, command] { return runMenuCommand(command); }, item.start);
    }
}

// The assertion names the item whose action was asked for but never made by buildMenus.
QAction* frmStart::menuItem(MainItem item) const {
    QAction* action = m_items[index(item)].action;
    Q_ASSERT_X(action, "frmStart::menuItem", itemObjectName(item));
    return action;
}

// An item may have a widget, an action or both; each one it has is changed.
void frmStart::showItem(MainItem item, bool shown) {
    const ItemControl& c = m_items[index(item)];
    Q_ASSERT_X(c.widget || c.action, "frmStart::showItem", itemObjectName(item));
    if (c.widget != nullptr) c.widget->setVisible(shown);
    if (c.action != nullptr) c.action->setVisible(shown);
}

void frmStart::enableItem(MainItem item, bool enabled) {
    const ItemControl& c = m_items[index(item)];
    Q_ASSERT_X(c.widget || c.action, "frmStart::enableItem", itemObjectName(item));
    if (c.widget != nullptr) c.widget->setEnabled(enabled);
    if (c.action != nullptr) c.action->setEnabled(enabled);
}

// A widget takes precedence over an action, so an item with both gets only its widget's text. The
// widget's type decides which setText is called.
void frmStart::labelItem(MainItem item, const QString& text) {
    const ItemControl& c = m_items[index(item)];
    if (auto* button = qobject_cast<QAbstractButton*>(c.widget))
        button->setText(text);
    else if (auto* box = qobject_cast<QLineEdit*>(c.widget))
        box->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(c.widget))
        label->setText(text);
    else if (c.action != nullptr)
        c.action->setText(text);
    else
        Q_ASSERT_X(false, "frmStart::labelItem", itemObjectName(item));
}

// TestBars leaves the switch and reaches the final return, and so does any value outside the three
// cases.
MainItem frmStart::sharedItem(SharedMenuItem item) {
    switch (item) {
    case SharedMenuItem::ReadAutopresets:
        return MainItem::ReadAutopresets;
    case SharedMenuItem::MonitorInfo:
        return MainItem::MonitorInfo;
    case SharedMenuItem::TestBars:
        break;
    }
    return MainItem::TestBars;
}

void frmStart::setMenuItemEnabled(SharedMenuItem item, bool enabled) {
    menuItem(sharedItem(item))->setEnabled(enabled);
}

void frmStart::setMenuItemChecked(SharedMenuItem item, bool checked) {
    menuItem(sharedItem(item))->setChecked(checked);
}

// The size is set before the database is opened, because a failure shows a box over this window.
// The position restored here is restored again on the first show, once the frame is known.
Op frmStart::Form_Load(QString databasePath, NoDatabaseKey noDatabaseKey) {
    resize(controls::twipsToPixels(QSize(kClientWidth, kClientHeight)) +
           QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height()));
    co_await openDatabase(databasePath, noDatabaseKey);
    m_versionPanel->setText(
        softwareVersionText(TRIVELM_VERSION_MAJOR, TRIVELM_VERSION_MINOR, TRIVELM_VERSION_PATCH));
    restorePosition();
}

// A reason passed in noDatabaseKey skips the open entirely, and an empty path means the default
// file. When the key is refused, the file it comes from is added to the error and the remedy is
// replaced.
cardlink::LinkTask<void> frmStart::openDatabase(QString databasePath, NoDatabaseKey noDatabaseKey) {
    QString error = noDatabaseKey.reason;
    QString remedy = noDatabaseKey.remedy;
    if (error.isEmpty()) {
        const QString path = databasePath.isEmpty() ? presetsdb::defaultFilePath() : databasePath;
        bool keyRefused = false;
        auto opened = presetsdb::Database::open(path, m_settings.databaseKey(), &keyRefused);
        error = opened.error();
        // The key comes with the installation, as the database does: the box names the file it is read
        // from, and ends with what to do.
        if (keyRefused) {
            error += QLatin1Char('\n') +
                     QString::fromLatin1(kMsgDatabaseKeyFrom).arg(m_settings.defaultsFilePath());
            remedy = QString::fromLatin1(kRestoreDatabaseAndKey);
        }
        if (opened.ok()) {
            auto lists = opened.value()->readBorderLists();
            if (lists.ok()) {
                shellState().ResolutionLists = std::move(*lists);
                m_db = std::move(opened.value());
                cardlink::state().Db = m_db.get();
            } else {
                error = lists.error();
            }
        }
    }
    // m_db is set only when both the database opened and its border lists were read, so a failure
    // at either step ends at the box below.
    if (m_db != nullptr) co_return;
    // The box ends with what the user can do, when there is something.
    QString text = QString::fromLatin1(kMsgNoDatabase).arg(error);
    if (!remedy.isEmpty()) text += QLatin1Char('\n') + remedy;
    co_await showMessage(text, MsgButtons::Ok, {}, MsgIcon::Warning, this);
    // Items are disabled again after the box. applyLook repeats this after every look, since a
    // look may enable them.
    keepDatabaseItemsDisabled();
}

// restoreMainWindowPosition works in twips from the stored position, the screen size and the
// window's frame size. With no stored position, or no screen, the window stays where it is.
void frmStart::restorePosition() {
    const auto stored = m_settings.windowPosition(QString::fromLatin1(kName));
    if (!stored) return; // the position the window was created with
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QSize screenTwips = controls::pixelsToTwips(screen->geometry().size());
    const QSize windowTwips = controls::pixelsToTwips(frameGeometry().size());
    const TwipsPosition p = restoreMainWindowPosition(stored, {}, {screenTwips.width(), screenTwips.height()},
                                                      {windowTwips.width(), windowTwips.height()});
    move(controls::twipsToPixels(QPoint(p.left, p.top)));
}

void frmStart::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window's frame is known once it is shown: the whole window, frame included, stays on the screen.
    if (!m_shownOnce) {
        m_shownOnce = true;
        restorePosition();
    }
}

// Common settings are applied before the look's own, so a look's own setting wins for the same
// item. Connected changes only when the look defines it; otherwise it is kept.
void frmStart::applyLook(Look look) {
    const LookDefinition& def = lookDefinition(look);
    for (const std::span<const LookSetting> part : {def.common, def.settings}) {
        for (const LookSetting& s : part) {
            switch (s.attribute) {
            case Attribute::Visible:
                showItem(s.item, s.flag);
                break;
            case Attribute::Enabled:
                enableItem(s.item, s.flag);
                break;
            case Attribute::Text:
                labelItem(s.item, QString::fromLatin1(s.text));
                break;
            }
        }
    }
    if (def.connected) cardlink::state().Connected = *def.connected;
    keepDatabaseItemsDisabled();
    emit servicesChanged();
}

void frmStart::showCardLook(CardLook look) {
    switch (look) {
    case CardLook::NoPort:
        return applyLook(Look::StartUpNoPort);
    case CardLook::NoAnswer:
        return applyLook(Look::StartUpNoAnswer);
    case CardLook::Connected:
        return applyLook(Look::ConnectedCommon);
    case CardLook::Lost:
        return applyLook(Look::LinkLostFull);
    }
}

void frmStart::keepDatabaseItemsDisabled() {
    if (m_db != nullptr) return;
    for (MainItem item : kDatabaseItems)
        enableItem(item, false);
}

// The reply is stored in CardParams even when it is short. Connected is checked first because the
// link's failure handling clears it. A block shorter than the identity gives NoParameters. A
// transmitter gets its common look first and then the RGB or DVI one on top.
cardlink::LinkTask<frmStart::CardOutcome> frmStart::readAndShowCard() {
    cardlink::ModuleState& st = cardlink::state();
    const cardlink::ReadReply reply =
        co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock);
    st.CardParams = reply.data;
    // The link has shown its message and look.
    if (!st.Connected) co_return CardOutcome::LinkLost;
    const cardlink::CardParameterBlock block(reply.data);
    if (block.size() < cardlink::CardParameterBlock::kIdentityLength) co_return CardOutcome::NoParameters;
    st.CardType = *block.cardWord();
    if (*block.isReceiver()) {
        applyLook(Look::Receiver);
    } else {
        applyLook(Look::Transmitter);
        applyLook(*block.rgbInput() ? Look::Rgb : Look::Dvi);
    }
    m_txtFwv->setText(block.firmwareVersionText());
    co_return CardOutcome::Shown;
}

cardlink::LinkTask<void> frmStart::showNoParameters() {
    applyLook(Look::ConnectFailed);
    co_await showMessage(QString::fromLatin1(kMsgNoParameters), MsgButtons::Ok, {}, MsgIcon::None, this);
}

// StrNumber writes a leading blank, so port 5 shows as " 5".
void frmStart::showAtStartUp(int port) {
    show();
    m_lblMassage->show();
    m_txtCom->setText(cardlink::StrNumber(qint64(port)));
}

void frmStart::setSyncLamp(bool lit) {
    m_shp1->setVisible(lit);
}

// LeadingNumber skips leading blanks and reads as far as it can; halves round to even. So "12abc"
// gives 12, "2.5" gives 2, "0.4" gives 0 and "32767.5" gives 0. Text that is empty or starts with
// no number also gives 0, which means no port.
int frmStart::portInBox() const {
    const double n = cardlink::LeadingNumber(m_txtCom->text());
    if (n < 0.5 || n >= kHighestPort + 0.5) return 0;
    return static_cast<int>(cardlink::RoundHalfEven(n));
}

Op frmStart::cmdConnect_Click() {
    ShellState& st = shellState();
    cardlink::DeviceLink& link = cardlink::deviceLink();
    st.ComPort = portInBox();
    // Any port that is open is closed first, even when the new number is not tried.
    co_await link.closePortIfOpen();
    // A number no port can have is not tried: there is no card there.
    bool card = false;
    // A port of 0 is never opened or asked, so card stays false and the failed look is applied.
    if (st.ComPort > 0) {
        const QString device = m_settings.devicePath(st.ComPort);
        co_await link.setDevice(device);
        card = co_await link.IsCardConnected();
    }
    if (!card) {
        applyLook(Look::ConnectFailed);
        // A port that another program holds is no fault of the cable: the box names the port, as every
        // other operation's does (Connect does not wait for it to come free). A number that was not tried
        // has no failure of its own.
        const bool held = st.ComPort > 0 && link.lastFailure() == cardlink::LinkFailure::PortHeld;
        const QString text = held ? QString::fromLatin1(cardlink::kMsgPortHeld).arg(link.device())
                                  : QString::fromLatin1(kMsgCheckUsb);
        co_await showMessage(text, MsgButtons::Ok, {}, MsgIcon::None, this);
        co_return;
    }
    // The connection starts before the connected look, and the port is stored before the card is
    // read. The store's failure is told only after the card's answer.
    cardlink::startConnection();
    applyLook(Look::ConnectedCommon);
    const std::optional<QString> notSaved = m_settings.storePort(st.ComPort);
    co_await reenableCardButtons();
    if (co_await readAndShowCard() == CardOutcome::NoParameters) co_await showNoParameters();
    // The next start-up connects to the stored port: a port that could not be stored is told, after the
    // card's answer.
    if (notSaved) {
        const QString text = QString::fromLatin1(kMsgPortNotSaved).arg(m_settings.userFilePath(), *notSaved);
        co_await showMessage(text, MsgButtons::Ok, {}, MsgIcon::Warning, this);
    }
}

// Windows that do not follow Connect are skipped. Each one that does is told in turn, and the next
// is told only after the previous call ends.
cardlink::LinkTask<void> frmStart::reenableCardButtons() {
    // Each window follows as an operation of its own, one after the other.
    for (const QString& name : windowRegistry().loadedNames()) {
        if (loadedAs<FollowsConnect>(name) == nullptr) continue;
        const QPointer<QWidget> window = windowRegistry().find(name);
        co_await overAs(window, &FollowsConnect::cardConnected);
    }
}

void frmStart::cmdDisconnect_Click() {
    applyLook(Look::Disconnected);
}

// A pending request (SyncRequest not 0) ignores further clicks. The button stays disabled while
// the request is pending.
void frmStart::cmdSync_Click() {
    ShellState& st = shellState();
    if (st.SyncRequest != 0) return;
    st.SyncRequest = 1;
    m_cmdSync->setEnabled(false);
    emit servicesChanged();
}

// ExitRequested is set before exitRequested is emitted. The port is closed only if a device link
// exists.
Op frmStart::requestExit() {
    cardlink::state().ExitRequested = true;
    // The main loop ends its work first: the port is then the program's to close, at once. The program
    // ends once this operation has.
    emit exitRequested();
    if (cardlink::hasDeviceLink()) co_await cardlink::deviceLink().closePortIfOpen();
}

Op frmStart::cmdExit_Click() {
    return requestExit();
}

Op frmStart::mnuExit_Click() {
    return requestExit();
}

// The port goes down only while it is above 2 and up only while it is below 16, so the buttons
// reach 2 to 16. The cast truncates fractions: " 7.9" reads as 7, so down gives " 6".
void frmStart::SpinButton1_SpinDown() {
    const qint64 n = static_cast<qint64>(cardlink::LeadingNumber(m_txtCom->text()));
    if (n > 2) m_txtCom->setText(cardlink::StrNumber(n - 1));
}

void frmStart::SpinButton1_SpinUp() {
    const qint64 n = static_cast<qint64>(cardlink::LeadingNumber(m_txtCom->text()));
    if (n < 16) m_txtCom->setText(cardlink::StrNumber(n + 1));
}

Op frmStart::Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift) {
    if (keyCode == Qt::Key_E && shift.testFlag(Qt::ControlModifier) && shift.testFlag(Qt::ShiftModifier))
        co_await askAccessCode();
}

// Input is masked. A cancelled or empty answer changes nothing. The Service code is checked before
// the Full code, so an answer matching both gives the service look. The one-step pause follows in
// every case.
cardlink::LinkTask<void> frmStart::askAccessCode() {
    const std::optional<QString> answer = co_await showInput(
        QString::fromLatin1(kPasswordPrompt), shellState().AppTitle, {}, InputEcho::Masked, this);
    if (answer && !answer->isEmpty()) {
        if (accessCodeMatches(*answer, m_settings.accessCodeHash(QStringLiteral("Service"))))
            applyLook(Look::ServiceCode);
        else if (accessCodeMatches(*answer, m_settings.accessCodeHash(QStringLiteral("Full"))))
            applyLook(Look::FullCode);
    }
    co_await cardlink::pause(1);
}

// Exit keeps to the lower right corner, kExitRightMargin twips from the right edge, and the title
// is re-centred across the width at its own top.
void frmStart::Form_Resize() {
    const QSize client = m_client->size();
    m_cmdExit->move(client.width() - m_cmdExit->width() - controls::twipsToPixels(kExitRightMargin),
                    client.height() - m_cmdExit->height());
    m_imageTitle->move((client.width() - m_imageTitle->width()) / 2, m_imageTitle->y());
}

// ExitRequested is set and Connected cleared before any reply wait is aborted. The position is
// stored in twips before the test bars end and exitRequested is emitted.
void frmStart::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload: the close is never refused.
    event->accept();
    cardlink::ModuleState& st = cardlink::state();
    st.ExitRequested = true;
    st.Connected = false;
    if (cardlink::hasDeviceLink()) cardlink::deviceLink().abortReplyWait();
    const QPoint at = controls::pixelsToTwips(pos());
    m_settings.storeWindowPosition(QString::fromLatin1(kName), {at.x(), at.y()});
    endAllTestBars();
    emit exitRequested();
}

// The filter sits on the whole application, so checking window() limits the shortcut to widgets in
// this window. Ctrl+Shift+E is used up here and starts Form_KeyDown as an operation. In the port
// box, returning true drops a key; keys with no text, such as arrows, always pass.
bool frmStart::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Key preview: every key pressed in this window comes here first.
        if (widget != nullptr && widget->window() == this && key->key() == Qt::Key_E &&
            key->modifiers().testFlag(Qt::ControlModifier) && key->modifiers().testFlag(Qt::ShiftModifier)) {
            shell::startNow(this, this, [this, code = key->key(), modifiers = key->modifiers()] {
                return Form_KeyDown(code, modifiers);
            });
            return true;
        }
        // txtCom_KeyPress: only digits, Backspace and character 127 are typed. Tab is not a typed key:
        // it moves the focus on.
        if (watched == m_txtCom && !key->text().isEmpty() && key->key() != Qt::Key_Tab &&
            key->key() != Qt::Key_Backtab) {
            const QChar c = key->text().front();
            const bool allowed =
                (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.unicode() == 8 || c.unicode() == 127;
            if (!allowed) return true;
        }
    } else if (event->type() == QEvent::Resize && watched == m_client) {
        Form_Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}

cardlink::LinkTask<void> frmStart::showLinkMessage(QString text) {
    // The loss that ends the program has set it ending before it says so.
    co_await showLinkLossMessage(text, this);
}

// Each link failure that closes the windows is counted in m_linkFailures.
void frmStart::closeAllWindows() {
    ++m_linkFailures;
    windowRegistry().closeAll();
}

void frmStart::closeOtherWindows() {
    windowRegistry().closeAllExcept(keptWindows());
}

// Counted like closeAllWindows. A Short loss gets LinkLostShort, and any other value gets
// LinkLostFull.
void frmStart::applyLinkLostLook(cardlink::LinkLostLook look) {
    ++m_linkFailures;
    applyLook(look == cardlink::LinkLostLook::Short ? Look::LinkLostShort : Look::LinkLostFull);
}

} // namespace mainwindow
