/*
 * Lists the preset names from the database in a combo box and acts on the chosen one. Load writes
 * the preset's two register blocks to the card, reads them back and reports the result.
 * Adjustments opens the console, a Remove button appears after a service access code, and
 * Ctrl+Shift keys print the preset tables. The constructor builds the controls and menus;
 * Form_Load, run after it, fills the list, sets the buttons' enabled state, places the window and
 * installs an application-wide key filter. readCardOnOpening reads the card's parameters once to
 * preselect the current resolution. The chosen name is kept in the shared shell state, and the
 * combo events, Load, Adjustments and Remove each update it.
 */
#include "frmSettings.h"

#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "module_state.h"
#include "editor_window.h"
#include "preset_load.h"
#include "presets_texts.h"
#include "printed_table.h"
#include "register_chips.h"
#include "settings_store.h"
#include "shell_state.h"
#include "text_combo_box.h"
#include "twips.h"
#include "widget_factories.h"
#include "window_hold.h"
#include "window_registry.h"
#include "window_roles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace presets {

namespace {

using controls::twipsToPixels;

// The window's client area and controls, in twips.
constexpr QSize kClient{4935, 3330};
constexpr QRect kToolbar{0, 0, 4935, 420};
constexpr QRect kLblCPresets{0, 720, 1095, 375};
constexpr QRect kCboPresets{1080, 720, 2535, 315};
constexpr QRect kCmdLoad{3720, 720, 975, 375};
constexpr QRect kTxtMsg{3600, 720, 1095, 495};
constexpr QRect kCmdRemove{3840, 1320, 855, 375};
constexpr QRect kCmdAdjust{3360, 1680, 1335, 375};
constexpr QRect kCmdClose{3840, 2520, 855, 375};

// The status box's back colour (&HBBGGRR).
constexpr quint32 kStatusBackground = 0xFFFFC0;
// How long the verdict of a Load stays.
constexpr int kVerdictMs = 1000;
// Parameter blocks shorter than this carry no sync counts to look the resolution up by.
constexpr int kUsableBlock = 18;

// The toolbar's buttons by key.
constexpr char kKeyRefresh[] = "refresh";
constexpr char kKeyPrint[] = "print_tbl";
constexpr char kKeyExit[] = "exit_tbl";

// "Error number n occurred ..." for a failure that is not the printer's: the database's.
constexpr int kDatabaseErrorNumber = 1;

// Converts the Latin-1 character constants from the texts header into QString.
QString latin(const char* text) {
    return QString::fromLatin1(text);
}

// Shorthand for the shared module state: the handlers read Connected, Db and CardParams through
// it, and readCardOnOpening writes CardParams.
cardlink::ModuleState& st() {
    return cardlink::state();
}

} // namespace

frmSettings::frmSettings(QWidget* parent) : QMainWindow(parent) {
    setObjectName(latin(kName));
    setWindowTitle(latin(kListCaption));
    // A sizable border without a maximise button.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) &
                   ~Qt::WindowMaximizeButtonHint);
    controls::setEightPointFace(this);
    buildControls();
    buildMenus();
    // The design size is the client area only, so the menu bar's height is added to keep 4935 ×
    // 3330 twips below the menu.
    resize(twipsToPixels(kClient).width(), twipsToPixels(kClient).height() + menuBar()->sizeHint().height());
}

shell::Op frmSettings::Form_Load() {
    // The list with its first entry selected.
    co_await fillList();
    // With no names (no database, or a failed query), nothing is selected and the shared name
    // keeps its previous value.
    if (cboPresets->count() > 0) {
        cboPresets->setCurrentIndex(0);
        shell::shellState().SelectedPresetName = cboPresets->itemText(0);
    }
    // The hidden grid's source; the window reads none of its fields.
    if (const presetsdb::Database* db = st().Db) {
        auto rows = db->defValuesQuery();
        // A failed query leaves GridRecordset as it was.
        if (rows) GridRecordset = std::move(*rows);
    }
    // Load and Adjustments follow the connection as it stands now; cardConnected enables them if a
    // card connects later.
    printButton->setEnabled(printerInstalled());
    cmdLoad->setEnabled(st().Connected);
    cmdAdjust->setEnabled(st().Connected);
    restorePosition();
    // The filter is installed on the application, so eventFilter sees key presses for every widget
    // and must pick out those in this window.
    qApp->installEventFilter(this); // key preview: the window sees keys before its controls
}

frmSettings::~frmSettings() = default;

void frmSettings::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Toolbar1 = new QToolBar(client);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(twipsToPixels(kToolbar));
    Toolbar1->setIconSize(QSize(16, 16));
    struct Button {
        const char* key;
        QStyle::StandardPixmap fallback;
        const char* theme;
        const char* tip;
    };
    // Each button tries the desktop theme's icon and falls back to the style's standard icon.
    const Button buttons[] = {{kKeyRefresh, QStyle::SP_BrowserReload, "view-refresh", "Refresh Table"},
                              {kKeyPrint, QStyle::SP_FileDialogContentsView, "document-print", "Print Table"},
                              {kKeyExit, QStyle::SP_DialogCloseButton, "application-exit", "Exit"}};
    for (const Button& b : buttons) {
        const QIcon icon = QIcon::fromTheme(latin(b.theme), style()->standardIcon(b.fallback));
        QAction* action = Toolbar1->addAction(icon, latin(b.tip));
        action->setObjectName(latin(b.key));
        action->setToolTip(latin(b.tip));
        const QString key = latin(b.key);
        // Exit closes the window as a closing command. The other buttons pass their key, copied
        // into the lambda, to Toolbar1_ButtonClick.
        if (key == latin(kKeyExit))
            shell::onCommand(action, this, &QWidget::close, shell::Command::Closes);
        else
            shell::onCommand(action, this, [this, key] { return Toolbar1_ButtonClick(key); });
        // The Print action is kept so Form_Load can enable it only when a printer is installed.
        if (key == latin(kKeyPrint)) printButton = action;
    }
    // The toolbar's own button that offers the buttons it has no room for (hidden while all fit).
    if (auto* more = Toolbar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More Buttons"));

    auto* lblCPresets = new QLabel(QStringLiteral("Presets :  "), client);
    lblCPresets->setObjectName(QStringLiteral("lblCPresets"));
    lblCPresets->setGeometry(twipsToPixels(kLblCPresets));
    lblCPresets->setAlignment(Qt::AlignRight | Qt::AlignTop);

    cboPresets = new TextComboBox(client);
    cboPresets->setObjectName(QStringLiteral("cboPresets"));
    cboPresets->setGeometry(twipsToPixels(kCboPresets));
    cboPresets->nameByCaption(lblCPresets);
    connect(cboPresets, &TextComboBox::Click, this, &frmSettings::cboPresets_Click);
    connect(cboPresets, &TextComboBox::Change, this, &frmSettings::cboPresets_Change);

    auto button = [&](const char* name, const char* text, const QRect& at) {
        auto* b = new QPushButton(latin(text), client);
        b->setObjectName(latin(name));
        b->setGeometry(twipsToPixels(at));
        return b;
    };
    cmdLoad = button("cmdLoad", "&Load", kCmdLoad);
    shell::onCommand(cmdLoad, this, &frmSettings::cmdLoad_Click);

    txtMsg = controls::statusBox(kTxtMsg, kStatusBackground, Qt::AlignCenter, client);

    cmdRemove = button("cmdRemove", "&Remove", kCmdRemove);
    shell::onCommand(cmdRemove, this, &frmSettings::cmdRemove_Click);
    // Remove stays hidden until askAccessCode accepts the service code.
    cmdRemove->hide();
    cmdAdjust = button("cmdAdjust", "Ad&Justments", kCmdAdjust);
    shell::onCommand(cmdAdjust, this, &frmSettings::cmdAdjust_Click);
    cmdClose = button("cmdClose", "&Close", kCmdClose);
    shell::onCommand(cmdClose, this, &QWidget::close, shell::Command::Closes);

    // Wide enough for its caption in the face at hand, growing to the left.
    for (QPushButton* b : {cmdLoad, cmdRemove, cmdAdjust, cmdClose}) {
        // Captions are measured without the mnemonic ampersand, plus 12 pixels: "Ad&Justments" is
        // measured as "AdJustments". A button that is too narrow grows by the difference at its
        // left edge, so its right edge stays in place.
        const int needed = b->fontMetrics().horizontalAdvance(b->text().remove(QLatin1Char('&'))) + 12;
        if (b->width() < needed) b->setGeometry(b->geometry().adjusted(b->width() - needed, 0, 0, 0));
    }
    // The tab order follows the layout: combo, Load, Remove, Adjustments, Close.
    setTabOrder(cboPresets, cmdLoad);
    setTabOrder(cmdLoad, cmdRemove);
    setTabOrder(cmdRemove, cmdAdjust);
    setTabOrder(cmdAdjust, cmdClose);
}

void frmSettings::buildMenus() {
    QMenu* mnufile = menuBar()->addMenu(QStringLiteral("&File"));
    mnufile->setObjectName(QStringLiteral("mnufile"));
    QAction* mnuExit = mnufile->addAction(QStringLiteral("E&xit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    shell::onCommand(mnuExit, this, &QWidget::close, shell::Command::Closes);
    QAction* mnuRefresh = menuBar()->addAction(QStringLiteral("&Refresh"));
    mnuRefresh->setObjectName(QStringLiteral("mnuRefresh"));
    shell::onCommand(mnuRefresh, this, &frmSettings::mnuRefresh_Click);
}

// Appends names without clearing the combo, so a refill must clear it first, as toolbarRefresh
// does. With no database it returns silently; a failed query shows the database error with its
// text.
cardlink::LinkTask<void> frmSettings::fillList() {
    const presetsdb::Database* db = st().Db;
    if (db == nullptr) co_return;
    const auto names = db->listPresetNames();
    if (!names) {
        co_await shell::showMessage(latin(kMsgDatabaseError).arg(names.error()), shell::MsgButtons::Ok, {},
                                    shell::MsgIcon::None, this);
        co_return;
    }
    cboPresets->addItems(*names);
}

void frmSettings::restorePosition() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Centring is computed in twips: a 12000-twip-wide screen and a 5000-twip-wide window give a
    // left edge of 3500. The stored position is passed together with this fallback and both sizes.
    const QSize screenTwips = controls::pixelsToTwips(screen->geometry().size());
    const QSize windowTwips = controls::pixelsToTwips(frameGeometry().size());
    const shell::TwipsPosition centred{(screenTwips.width() - windowTwips.width()) / 2,
                                       (screenTwips.height() - windowTwips.height()) / 2};
    const shell::TwipsPosition p = shell::restoreMainWindowPosition(
        shell::settings().windowPosition(latin(kName)), centred, {screenTwips.width(), screenTwips.height()},
        {windowTwips.width(), windowTwips.height()});
    move(twipsToPixels(QPoint(p.left, p.top)));
}

shell::Op frmSettings::readCardOnOpening() {
    // The flag is set before the connection check, so this runs at most once per window, even when
    // no card was connected the first time.
    if (m_openingReadDone) co_return;
    m_openingReadDone = true;
    if (!st().Connected || !cardlink::hasDeviceLink()) co_return;
    const cardlink::ReadReply params =
        co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock);
    // The reply's data is stored even when it is short. The resolution name is looked up only from
    // a block of at least 18 bytes, and Adjustments is enabled only when that lookup gives a name.
    st().CardParams = params.data;
    if (st().CardParams.size() >= kUsableBlock) {
        shell::shellState().SelectedPresetName = shell::currentResolutionName(st().CardParams);
        cmdAdjust->setEnabled(!shell::shellState().SelectedPresetName.isEmpty());
    }
    // Selects the entry whose text equals the shared name, whether it was just looked up or kept
    // from before; with no match, the current selection stays.
    for (int i = 0; i < cboPresets->count(); ++i) {
        if (cboPresets->itemText(i) == shell::shellState().SelectedPresetName) {
            cboPresets->setCurrentIndex(i);
            break;
        }
    }
}

void frmSettings::cboPresets_Click() {
    shell::shellState().SelectedPresetName = cboPresets->itemText(cboPresets->ListIndex());
}

void frmSettings::cboPresets_Change() {
    const int i = cboPresets->ListIndex();
    // When the combo reports no selected entry, for example while text is typed, the shared name
    // is cleared, so a typed name is never loaded.
    shell::shellState().SelectedPresetName = i >= 0 ? cboPresets->itemText(i) : QString();
}

// ---------------------------------------------------------------------------------------------
// Load

shell::Op frmSettings::cmdLoad_Click() {
    // The disabled button guards against a second Load starting while one runs. It is enabled
    // again whenever loadChosenPreset returns, whatever the outcome.
    if (!cmdLoad->isEnabled()) co_return;
    cmdLoad->setEnabled(false);
    co_await loadChosenPreset();
    cmdLoad->setEnabled(true);
}

cardlink::LinkTask<void> frmSettings::loadChosenPreset() {
    const int index = cboPresets->ListIndex();
    // The name is taken again from the combo's current index, whatever an earlier event stored.
    shell::shellState().SelectedPresetName = index >= 0 ? cboPresets->itemText(index) : QString();
    const QString name = shell::shellState().SelectedPresetName;

    // The row and its values are checked before anything is asked or written: a name that is not
    // listed (typed, or none), a row gone from the table and a value that is no byte are reported.
    std::optional<QString> refusal;
    std::optional<LoadBlocksOfRow> blocks;
    // The checks run in order and the first failure is reported. findPreset's outer result fails
    // on a database error and its inner optional is empty when no row has the name, so a listed
    // name whose row has since been deleted gets kMsgNoSuchPreset.
    if (name.isEmpty()) {
        refusal = latin(kMsgNoPresetChosen);
    } else if (st().Db == nullptr) {
        refusal = latin(kMsgDatabaseError).arg(QString());
    } else if (const auto found = st().Db->findPreset(presetsdb::PresetTable::Defaults, name); !found) {
        refusal = latin(kMsgDatabaseError).arg(found.error());
    } else if (!found->has_value()) {
        refusal = latin(kMsgNoSuchPreset).arg(name);
    } else if (blocks = loadBlocksOf(**found); !blocks->blocks) {
        refusal = latin(kMsgBadPresetValue).arg(name, blocks->badColumn);
    }
    if (refusal) {
        co_await shell::showMessage(*refusal, shell::MsgButtons::Ok, {}, shell::MsgIcon::None, this);
        co_return;
    }

    // Any answer other than Yes (No, Cancel, or closing the box) stops before anything is written.
    if (co_await shell::showMessage(latin(kAskLoad).arg(name), shell::MsgButtons::YesNoCancel, latin(kTitleLoad),
                                    shell::MsgIcon::None, this) != shell::MsgAnswer::Yes)
        co_return;

    // Each chip's block is written and its image read back (nothing when a reply is incomplete); the
    // Load stops where the link was lost (its error path has run).
    std::optional<QByteArray> digitiserImage, transmitterImage;
    // The digitiser is written before the transmitter; if the link is lost during the first chip,
    // the second is never touched and no status is shown.
    if (!co_await loadChip(cardlink::kDigitiserChip, blocks->blocks->digitiser, digitiserImage)) co_return;
    if (!co_await loadChip(cardlink::kTransmitterChip, blocks->blocks->transmitter, transmitterImage)) co_return;

    // "Load OK" only when both chips read back what was written.
    auto verified = [](const cardlink::RegisterChip& chip, const std::optional<QByteArray>& image,
                       const QByteArray& block) { return image && chip.loadReadBackMatches(*image, block); };
    // A chip passes only when it has an image and the image matches the written block: an
    // incomplete reply leaves no image and counts as a failure.
    const bool ok = verified(cardlink::kDigitiserChip, digitiserImage, blocks->blocks->digitiser) &&
                    verified(cardlink::kTransmitterChip, transmitterImage, blocks->blocks->transmitter);
    txtMsg->setText(latin(ok ? kStatusLoadOk : kStatusLoadFailed));

    // The open editors follow the chips (from complete images only), and an open console reloads, each
    // as an operation of its own window's that this one awaits.
    if (digitiserImage) co_await showImageIn(shell::windows::Digitiser, *digitiserImage);
    if (transmitterImage) co_await showImageIn(shell::windows::Transmitter, *transmitterImage);
    const QPointer<QWidget> console = shell::windowRegistry().find(latin(shell::windows::Console));
    // The console reloads only when one is registered; the Load waits for it to finish.
    if (console) co_await shell::overAs(console, &shell::ReloadsFromCard::reloadFromCard);

    co_await showVerdict(txtMsg->text());
}

// Nothing happens when no window is registered under the name or when the window does not take
// register images. The image is copied into the stored lambda so the operation still holds it
// after this frame ends.
cardlink::LinkTask<void> frmSettings::showImageIn(const char* editorName, QByteArray image) {
    const QPointer<QWidget> editor = shell::windowRegistry().find(latin(editorName));
    auto* takes = dynamic_cast<shell::TakesRegisterImage*>(editor.data());
    if (takes == nullptr) co_return;
    const std::function<shell::Op()> take = [takes, image] { return takes->takeImage(image); };
    co_await shell::Operation::over(editor, take);
}

// Returns false only when the connection flag has dropped after one of the three link calls,
// leaving image untouched. Otherwise image gets whatever joinImage makes of the two reads, which
// may be nothing when a reply is incomplete.
cardlink::LinkTask<bool> frmSettings::loadChip(const cardlink::RegisterChip& chip, QByteArray block,
                                               std::optional<QByteArray>& image) {
    cardlink::DeviceLink& link = cardlink::deviceLink();
    co_await link.WriteEEBlock(chip.selector, block);
    if (!st().Connected) co_return false;
    const cardlink::ReadReply first = co_await link.ReadRegisters(chip.selector, chip.firstReadCount);
    if (!st().Connected) co_return false;
    const cardlink::ReadReply second = co_await link.ReadRegisters(chip.selector, chip.secondReadCount);
    if (!st().Connected) co_return false;
    image = chip.joinImage(first, second);
    co_return true;
}

cardlink::LinkTask<void> frmSettings::showVerdict(QString text) {
    // Over itself: the status box stays where it stands.
    co_await shell::showStatusOver(txtMsg, std::move(text), txtMsg, kVerdictMs);
}

// ---------------------------------------------------------------------------------------------
// Adjustments, Remove, refreshes

shell::Op frmSettings::cmdAdjust_Click() {
    // The shared name is whatever entry the combo's index points to at the click.
    shell::shellState().SelectedPresetName = cboPresets->itemText(cboPresets->ListIndex());
    // The console reads the card as it opens. Without a console registered nothing opens.
    co_await shell::windowRegistry().open(latin(shell::windows::Console));
}

shell::Op frmSettings::cmdRemove_Click() {
    // The button is shown only after the service access code; the handler asks for it too.
    if (!m_serviceCodeEntered) co_return;
    // With no entry selected, the typed text is compared exactly with each entry; a match selects
    // it and updates the shared name through cboPresets_Click.
    int i = cboPresets->ListIndex();
    if (i < 0) {
        for (int k = 0; k < cboPresets->count(); ++k) {
            if (cboPresets->itemText(k) == cboPresets->text()) {
                cboPresets->setCurrentIndex(k);
                cboPresets_Click();
                i = k;
                break;
            }
        }
    }
    // The first entry is refused with kMsgCantDelete, and text matching no entry gets
    // kMsgNoRowSelected; either way the handler stops after the box.
    if (i == 0 || i < 0) {
        co_await shell::showMessage(latin(i == 0 ? kMsgCantDelete : kMsgNoRowSelected), shell::MsgButtons::OkCancel,
                                    {}, shell::MsgIcon::None, this);
        co_return;
    }
    const QString name = cboPresets->text();
    const shell::MsgAnswer remove = co_await shell::showMessage(
        latin(kAskDelete).arg(name), shell::MsgButtons::YesNoCancel, {}, shell::MsgIcon::Question, this);
    // Declining still refreshes the list; the combo's text is then reset from the same index.
    if (remove != shell::MsgAnswer::Yes) {
        co_await mnuRefresh_Click();
        co_return;
    }
    // Without a database the removal stops silently.
    if (st().Db == nullptr) co_return;
    // Both tables in one transaction: a failure leaves both as they were, and is told as Save As tells
    // its own (a database that cannot be written is no failure to read it).
    const auto removed = st().Db->removePreset(name);
    if (!removed) {
        co_await shell::showMessage(latin(kMsgNotRemoved).arg(name, removed.error()), shell::MsgButtons::Ok, {},
                                    shell::MsgIcon::Critical, this);
        co_return;
    }
    // A name that was no longer stored ends without a message or a refresh.
    if (*removed == presetsdb::RemoveOutcome::NotFound) co_return;
    co_await mnuRefresh_Click();
}

shell::Op frmSettings::mnuRefresh_Click() {
    // The index is remembered, not the name: removing index 2 of A, B, C, D leaves A, B, D, and
    // the text becomes "D". An index outside the new list leaves the text empty.
    const int p = cboPresets->ListIndex();
    co_await toolbarRefresh();
    cboPresets->setText(p >= 0 && p < cboPresets->count() ? cboPresets->itemText(p) : QString());
}

cardlink::LinkTask<void> frmSettings::toolbarRefresh() {
    // Emptied without a Change: the text goes with the entries, and none is selected afterwards.
    cboPresets->clear();
    cboPresets->setEditText(QString());
    co_await fillList();
}

shell::Op frmSettings::Toolbar1_ButtonClick(QString key) {
    // Only Print and Refresh arrive here; the Exit button is wired to close directly, and any
    // other key is ignored.
    if (key == latin(kKeyPrint))
        co_await print_Resolution_LS();
    else if (key == latin(kKeyRefresh))
        co_await toolbarRefresh();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool frmSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only presses on widgets of this window are handled; keys for other windows pass through
        // untouched.
        if (widget != nullptr && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The window's cancel button.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                // Escape with no modifiers acts exactly as a click on Close, and the key is
                // consumed.
                cmdClose->click();
                return true;
            }
            // The shortcuts are taken here, once: a key a control leaves would come by again on its
            // way up to the window.
            if (isShortcut(key->key(), key->modifiers()) &&
                shell::startNow(this, this, [this, code = key->key()] { return Form_KeyDown(code); }))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmSettings::isShortcut(int keyCode, Qt::KeyboardModifiers shift) {
    // Ctrl and Shift held; Alt is not looked at.
    if (!shift.testFlag(Qt::ControlModifier) || !shift.testFlag(Qt::ShiftModifier)) return false;
    // Ctrl+Shift+P prints the defaults table, Ctrl+Shift+K the customer table, and Ctrl+Shift+E
    // asks for the access code; an added Alt still counts.
    return keyCode == Qt::Key_P || keyCode == Qt::Key_K || keyCode == Qt::Key_E;
}

shell::Op frmSettings::Form_KeyDown(int keyCode) {
    switch (keyCode) {
    case Qt::Key_P:
        co_await print_Resolution_LS();
        break;
    case Qt::Key_K:
        co_await print_Resolution_LSK();
        break;
    case Qt::Key_E:
        co_await askAccessCode();
        break;
    default:
        break;
    }
}

cardlink::LinkTask<void> frmSettings::askAccessCode() {
    const std::optional<QString> answer = co_await shell::showInput(
        latin(kPasswordPrompt), shell::shellState().AppTitle, {}, shell::InputEcho::Masked, this);
    // A cancelled or empty entry changes nothing. A code matching the stored Service hash reveals
    // Remove for as long as the window lives.
    if (answer && !answer->isEmpty() &&
        shell::accessCodeMatches(*answer, shell::settings().accessCodeHash(QStringLiteral("Service")))) {
        m_serviceCodeEntered = true;
        cmdRemove->show();
    }
    co_await cardlink::pause(1);
}

// ---------------------------------------------------------------------------------------------
// Printing

cardlink::LinkTask<void> frmSettings::print_Resolution_LS() {
    co_await printTable(presetsdb::PresetTable::Defaults, latin(kTitleDefaults));
}

cardlink::LinkTask<void> frmSettings::print_Resolution_LSK() {
    co_await printTable(presetsdb::PresetTable::Customer, latin(kTitleCustomer));
}

cardlink::LinkTask<void> frmSettings::printTable(presetsdb::PresetTable table, QString title) {
    // When no printer is chosen, or there is no database, the print stops without a message.
    const std::unique_ptr<QPrinter> printer = co_await choosePrinter(this);
    if (!printer || st().Db == nullptr) co_return;
    // The box of a print that did not happen.
    const auto fail = [this](const QString& text) {
        return shell::showMessage(text, shell::MsgButtons::OkCancel, shell::shellState().AppTitle,
                                  shell::MsgIcon::None, this);
    };
    const auto rows = st().Db->printRows(table);
    if (!rows) {
        // A database failure is reported in the printer error text with error number 1 and the
        // database's own text.
        co_await fail(latin(kMsgPrintError).arg(kDatabaseErrorNumber).arg(rows.error()));
        co_return;
    }
    const shell::PrintResult printed = printPages(*printer, presetTablePages(title, *rows));
    // Only a failed printer and an unsaved output file are reported; every other end passes
    // silently.
    if (printed.end == shell::PrintEnd::PrinterFailed)
        co_await fail(latin(kMsgPrinterUnabled));
    else if (printed.end == shell::PrintEnd::FileNotSaved)
        co_await fail(shell::printFileNotSavedMessage(printer->outputFileName(), printed.reason));
}

// ---------------------------------------------------------------------------------------------
// Close

void frmSettings::closeEvent(QCloseEvent* event) {
    // Closing is always accepted. The position is stored in twips under the window's name, where
    // restorePosition finds it next time, and the grid's rows are released.
    event->accept();
    const QPoint at = controls::pixelsToTwips(pos());
    shell::settings().storeWindowPosition(latin(kName), {at.x(), at.y()});
    GridRecordset.reset();
    QMainWindow::closeEvent(event);
}

shell::Op frmSettings::cardConnected() {
    // Both buttons are enabled without checking whether an entry is selected; Load's own checks
    // report a missing name.
    cmdLoad->setEnabled(true);
    cmdAdjust->setEnabled(true);
    co_return;
}

} // namespace presets
