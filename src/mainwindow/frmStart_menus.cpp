// The main window's menu items: the windows they open (closing others first and handing values over),
// loading the presets database into the card's memory, the stamp's version, the card-memory dump and
// importing a monitor data file.

#include "frmStart.h"

#include "card_parameters.h"
#include "card_preset_area.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmWait.h"
#include "link_clock.h"
#include "module_state.h"
#include "monitor_data.h"
#include "resolution_lookup.h"
#include "shell_state.h"
#include "test_bars.h"
#include "window_hold.h"
#include "window_registry.h"
#include "work_in_pauses.h"

#include "presets_database.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>

#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace mainwindow {

using namespace shell;

namespace {

// Turns a list of C-string window names into the QStringList that closeAllExcept takes; each name
// is read as Latin-1.
QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* n : list)
        result << QString::fromLatin1(n);
    return result;
}

// Asks the window registry to open a window by name; the caller awaits the result, so it resumes
// only once the registry has finished opening it.
cardlink::Awaited<QPointer<QWidget>> openWindow(const char* name) {
    return windowRegistry().open(QString::fromLatin1(name));
}

// Progress of the card-memory loading: the most the bar shows.
constexpr int kLoadingSteps = 255;
// Progress of an import: 14 steps, of which 6 or 12 are chunks.
constexpr int kImportSteps = 14;
// How long "Loading OK." and a refusal stay before the notice goes.
constexpr int kNoticeMs = 2000;

// Picks the message for a refused plan. None and NotCompatible both fall out of the switch and get
// the not-compatible text. BadValue and DatabaseError put plan.detail into their message through
// arg().
QString refusalText(const cardlink::PresetAreaPlan& plan) {
    switch (plan.refusal) {
    case cardlink::PresetPlanRefusal::None:
    case cardlink::PresetPlanRefusal::NotCompatible:
        break;
    case cardlink::PresetPlanRefusal::TooManyGroups:
        return QString::fromLatin1(kMsgTooManyRates);
    case cardlink::PresetPlanRefusal::BadValue:
        return QString::fromLatin1(kMsgBadValue).arg(plan.detail);
    case cardlink::PresetPlanRefusal::DatabaseError:
        return QString::fromLatin1(kMsgDatabaseUnreadable).arg(plan.detail);
    }
    return QString::fromLatin1(kMsgNotCompatible);
}

// Lets the planner read the presets of one rate from the database open in the module state. With
// no database open, each call returns a failure carrying that text instead of rows.
cardlink::PresetRowsOfRate presetRowsOfRate() {
    return [](int rate) -> presetsdb::Result<presetsdb::RowSet> {
        if (const presetsdb::Database* db = cardlink::state().Db) return db->presetsOfRate(rate);
        return presetsdb::Result<presetsdb::RowSet>::failure(QStringLiteral("No presets database is open."));
    };
}

} // namespace

// Shows a one-line notice in m_txtMsg at the given point. The box is widened to fit the text, but
// never past the window's right edge, and it is never made narrower than it already is.
void frmStart::showNotice(const QString& text, QPoint at) {
    m_txtMsg->setText(text);
    // Puts the cursor at the start, so the beginning of a text wider than the box is what shows.
    m_txtMsg->setCursorPosition(0);
    // The whole notice, where the font in use is wider than the box's laid-out width.
    const int needed = m_txtMsg->fontMetrics().horizontalAdvance(text) + 12;
    // Example: the box is 200 wide, the text needs 350, the window is 600 wide and at.x is 300.
    // Then min(350, 300) = 300 and max(200, 300) = 300, so the box grows to 300 and ends at the
    // window's edge.
    m_txtMsg->resize(std::max(m_txtMsg->width(), std::min(needed, width() - at.x())), m_txtMsg->height());
    m_txtMsg->raise();
    m_txtMsg->move(at);
    m_txtMsg->show();
}

// ---------------------------------------------------------------------------------------------
// Windows

Op frmStart::runMenuCommand(MenuCommand command) {
    // A plain handler runs at once and nothing is opened. Only when there is no handler is the
    // command's window opened.
    if (command.handler != nullptr) {
        (this->*command.handler)();
        co_return;
    }
    // For an opensAlone item, every window but the main window and the presets list closes before
    // the window opens.
    if (command.alone) windowRegistry().closeAllExcept(names({kName, windows::Presets}));
    co_await openWindow(command.window);
}

Op frmStart::mnuDisplayAdj_Click() {
    cardlink::ModuleState& st = cardlink::state();
    WindowRegistry& registry = windowRegistry();
    const QString console = QString::fromLatin1(windows::Console);
    // A console made ahead and not shown goes, however the operation ends.
    const auto dropConsole = qScopeGuard([&registry, &console] { registry.dropPrepared(console); });
    if (st.Connected) {
        // The console is built, and the resolution names read, while the card's parameters are read.
        WorkInPauses building;
        cardlink::ResolutionNames names;
        building.post([&registry, &console, &names, &st] {
            registry.prepare(console);
            names = cardlink::ResolutionNames::read(st.Db);
        });
        const cardlink::ReadReply params =
            co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock);
        // The block is kept in the shared state. mnuLaser_Click and mnuDatabase_Click read it
        // later instead of asking the card again.
        st.CardParams = params.data;
        // flush() must come before names is used and before the console is opened, because both
        // depend on the posted work having run.
        building.flush();
        const cardlink::CardParameterBlock block(st.CardParams);
        // A block shorter than kLookupLength cannot be judged, so it falls to demo mode.
        if (block.size() >= cardlink::CardParameterBlock::kLookupLength) {
            // A zero input byte gets the no-adjustment message and demo mode, and no preset name
            // is looked up.
            if (!*block.rgbInput()) {
                co_await showMessage(QString::fromLatin1(kMsgDviNoAdjustment), MsgButtons::Ok, {},
                                     MsgIcon::None, this);
                shellState().DemoMode = 1;
            } else {
                shellState().SelectedPresetName = currentResolutionName(st.CardParams, &names);
                // Demo mode is turned off only when the card's current resolution has a name.
                shellState().DemoMode = shellState().SelectedPresetName.isEmpty() ? 1 : 0;
            }
        } else {
            shellState().DemoMode = 1;
        }
    } else {
        // Without a connection, the stored block is emptied so later handlers do not judge by a
        // block from an earlier link.
        st.CardParams.clear();
        shellState().DemoMode = 1;
    }
    // The console opens on every path. When this operation ends, the scope guard drops a console
    // that was prepared but not shown.
    co_await openWindow(windows::Console);
}

cardlink::LinkTask<const char*> frmStart::askLaserEditor() {
    const MsgAnswer answer =
        co_await showMessage(QString::fromLatin1(kMsgChooseLaser), MsgButtons::YesNo,
                             QString::fromLatin1(kTitleChooseLaser), MsgIcon::Question, this);
    // No gives the Laser editor. Any other answer gives LaserOmron.
    co_return answer == MsgAnswer::No ? windows::Laser : windows::LaserOmron;
}

Op frmStart::mnuLaser_Click() {
    // Only the main window stays open before the editor is chosen.
    windowRegistry().closeAllExcept(names({kName}));
    const char* editor = nullptr;
    cardlink::ModuleState& st = cardlink::state();
    if (!st.Connected) {
        editor = co_await askLaserEditor();
    } else {
        // The block is read again only when it is too short to hold the firmware's major number,
        // that is, shorter than kIdentityLength + 1.
        if (st.CardParams.size() < cardlink::CardParameterBlock::kIdentityLength + 1) {
            const cardlink::ReadReply params =
                co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock);
            st.CardParams = params.data;
        }
        // The firmware's major number chooses the editor; a block without it leaves the choice to the user.
        const std::optional<int> major = cardlink::CardParameterBlock(st.CardParams).firmwareMajor();
        // Example: major 7 opens Laser, major 15 opens LaserOmron, and major 21 or no major at all
        // asks the user.
        if (major && *major <= 9)
            editor = windows::Laser;
        else if (major && *major <= 20)
            editor = windows::LaserOmron;
        else
            editor = co_await askLaserEditor();
    }
    co_await openWindow(editor);
}

Op frmStart::mnuReadMonInfo_Click() {
    // The main window stays disabled and the wait window stays up until the monitor-info window
    // has finished opening.
    setEnabled(false);
    showWaitWindow();
    co_await openWindow(windows::MonitorInfo);
    closeWaitWindow();
    setEnabled(true);
}

Op frmStart::mnuDatabase_Click() {
    const cardlink::ModuleState& st = cardlink::state();
    // The parameter block kept last decides; it is not read again (a block too short to tell does not
    // refuse).
    const cardlink::CardParameterBlock block(st.CardParams);
    // A block shorter than kIdentityLength counts as not DVI, so an empty block never refuses.
    const bool dvi = block.size() >= cardlink::CardParameterBlock::kIdentityLength && !*block.rgbInput();
    // Without a connection, the list opens whatever the stored block says.
    if (st.Connected && dvi) {
        co_await showMessage(QString::fromLatin1(kMsgDviNoPresets), MsgButtons::Ok, {}, MsgIcon::None, this);
        co_return;
    }
    windowRegistry().close(QString::fromLatin1(windows::RegisterDialog));
    co_await openWindow(windows::Presets);
}

Op frmStart::mnuTests_Click() {
    // Passes the Test Bars menu item along with the window, so the toggle can set the item's check
    // mark.
    co_await toggleAllTestBars(this, menuItem(MainItem::TestBars));
}

// ---------------------------------------------------------------------------------------------
// The card memory's preset area

Op frmStart::mnuAutoPresets_Click() {
    // Disconnect's current state is kept so endPresetLoading can give it back. Both Disconnect and
    // this menu item stay disabled while loading runs, so neither can be chosen midway.
    const bool disconnectEnabled = m_cmdDisconnect->isEnabled();
    menuItem(MainItem::LoadAutoPresets)->setEnabled(false);
    m_cmdDisconnect->setEnabled(false);

    const MsgAnswer load =
        co_await showMessage(QString::fromLatin1(kMsgLoadPresets), MsgButtons::OkCancel,
                             QString::fromLatin1(kTitleLoadPresets), MsgIcon::Information, this);
    // Any answer but OK ends here: the controls are restored and nothing is written.
    if (load != MsgAnswer::Ok) {
        endPresetLoading(disconnectEnabled);
        co_return;
    }
    QPointer<frmWait> wait = showWaitWindow();
    // The wait window can close while this runs, so it is held by QPointer and checked before each
    // use.
    if (wait) wait->ProgBar()->setMaximum(kLoadingSteps);
    // The notice is centred across the window and placed halfway down its frame.
    showNotice(QString::fromLatin1(kNoticeLoading),
               QPoint((width() - m_txtMsg->width()) / 2, frameGeometry().height() / 2));

    // The whole loading is planned before the first write: a database the area cannot hold is refused
    // with nothing written.
    const std::optional<presetsdb::BorderLists>& lists = shellState().ResolutionLists;
    const cardlink::PresetAreaPlan plan =
        cardlink::planPresetArea(lists ? lists->vGroups : QStringList(), presetRowsOfRate());
    // On a refusal, the wait window closes first, then the message shows. The notice stays
    // kNoticeMs after the message before it is hidden.
    if (!plan.ok()) {
        closeWaitWindow();
        const QString refusal = refusalText(plan);
        co_await showMessage(refusal, MsgButtons::Ok, {}, MsgIcon::None, this);
        co_await cardlink::pause(kNoticeMs);
        m_txtMsg->hide();
        endPresetLoading(disconnectEnabled);
        co_return;
    }

    // Runs before each record is written: it puts the write's progress on the bar and always
    // returns true. The QPointer is captured by value, so a closed wait window is simply skipped.
    const cardlink::BeforePresetRecord showProgress = [wait](const cardlink::PresetSlotWrite& write) {
        if (wait) {
            wait->raise();
            wait->ProgBar()->setValue(write.progress());
        }
        return true;
    };
    const cardlink::PresetAreaEnding ending =
        co_await cardlink::writePresetArea(cardlink::deviceLink(), plan, showProgress);
    switch (ending) {
    // The notice's text changes in place. Pending events are passed so it repaints before the
    // two-second pause.
    case cardlink::PresetAreaEnding::Loaded:
        m_txtMsg->setText(QString::fromLatin1(kNoticeLoadingOk));
        co_await cardlink::passPendingEvents();
        co_await cardlink::pause(kNoticeMs);
        m_txtMsg->hide();
        closeWaitWindow();
        co_await showMessage(QString::fromLatin1(kMsgLoadingOk), MsgButtons::Ok, {}, MsgIcon::None, this);
        break;
    case cardlink::PresetAreaEnding::NotWritten:
        // For NotWritten, the message shows while the notice and wait window are still up.
        co_await showMessage(QString::fromLatin1(kMsgNotWritten), MsgButtons::Ok, {}, MsgIcon::None, this);
        m_txtMsg->hide();
        closeWaitWindow();
        break;
    case cardlink::PresetAreaEnding::Stopped:
        m_txtMsg->hide();
        closeWaitWindow();
        break;
    }
    // Every ending that reaches here, and each early return above, restores the controls through
    // endPresetLoading.
    endPresetLoading(disconnectEnabled);
}

void frmStart::endPresetLoading(bool disconnectEnabled) {
    menuItem(MainItem::LoadAutoPresets)->setEnabled(true);
    // Disconnect is given back as it was: a link lost meanwhile keeps it disabled.
    m_cmdDisconnect->setEnabled(disconnectEnabled && cardlink::state().Connected);
    // Runs after the menu item has been enabled again.
    keepDatabaseItemsDisabled();
}

Op frmStart::mnuDBversion_Click() {
    if (!cardlink::state().Connected) {
        co_await showMessage(QString::fromLatin1(kMsgNoConnection), MsgButtons::Ok, {}, MsgIcon::None, this);
        co_return;
    }
    const std::optional<QString> version = co_await cardlink::readPresetDbVersion(cardlink::deviceLink());
    // A version read from the card is appended to kMsgDbVersion. When none could be read, the
    // not-read text is used instead.
    const QString text =
        version ? QString::fromLatin1(kMsgDbVersion) + *version : QString::fromLatin1(kMsgDbVersionNotRead);
    co_await showMessage(text, MsgButtons::Ok, {}, MsgIcon::None, this);
}

Op frmStart::mnuReadAutopresets_Click() {
    // The window stays disabled during the prompt and the dump, so no other menu item can start
    // meanwhile.
    setEnabled(false);
    // The prompt has no parent: a window of the disabled main window would be disabled too.
    const std::optional<QString> page = co_await showInput(
        QString::fromLatin1(kPromptPage), QString::fromLatin1(kTitlePage), QString::fromLatin1(kDefaultPage));
    // A cancelled prompt stores an empty page in the shared state.
    shellState().AutoPresetPage = page.value_or(QString());
    const QString typed = shellState().AutoPresetPage;
    // A page counts as valid only when it yields a base address.
    const bool valid = cardlink::autoPresetBaseAddress(typed).has_value();
    if (!typed.isEmpty() && valid) {
        showWaitWindow();
        co_await openWindow(windows::PresetDump);
        closeWaitWindow();
    }
    // The window is enabled again before the bad-page message, whose parent is this window.
    setEnabled(true);
    // An empty page, whether cancelled or left blank, ends silently. Only a typed page that is not
    // valid gets the message.
    if (!typed.isEmpty() && !valid) {
        const QString text = QString::fromLatin1(kMsgBadPage).arg(typed);
        co_await showMessage(text, MsgButtons::Ok, QString::fromLatin1(kTitlePage), MsgIcon::None, this);
    }
}

// ---------------------------------------------------------------------------------------------
// Monitor data files

Op frmStart::mnuFile2Mem_Click() {
    // The import awaits its boxes, its pauses and its writes.
    const QString path =
        co_await showOpenFile(QString::fromLatin1(kTitleImport),
                              programFilePath(QString::fromLatin1(cardlink::kMonitorFilePattern)),
                              QStringLiteral("Monitor data (*.bin);;All files (*)"), this);
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) co_return;
    const cardlink::MonitorFile file = cardlink::ReadMonitorFile(path);
    if (file.status == cardlink::MonitorFile::Status::NotValid) {
        co_await shell::showMessage(QString::fromLatin1(kMsgImportNotValid).arg(path), MsgButtons::Ok, {},
                                    MsgIcon::None, this);
        co_return;
    }
    // An unreadable file's message also carries the error that ReadMonitorFile reported.
    if (file.status == cardlink::MonitorFile::Status::Unreadable) {
        co_await shell::showMessage(QString::fromLatin1(kMsgImportUnreadable).arg(path, file.error),
                                    MsgButtons::Ok, {}, MsgIcon::None, this);
        co_return;
    }
    if (co_await shell::showMessage(QString::fromLatin1(kMsgImportConfirm), MsgButtons::OkCancel, {},
                                    MsgIcon::None, this) != MsgAnswer::Ok)
        co_return;

    // A one-millisecond pause yields to the event loop before the wait window is made.
    co_await cardlink::pause(1);
    QPointer<frmWait> wait = showWaitWindow();
    if (wait) {
        wait->ProgBar()->setMaximum(kImportSteps);
        // The bar starts at step 1 of kImportSteps.
        wait->ProgBar()->setValue(1);
    }
    showNotice(QString::fromLatin1(kNoticeLoading), QPoint(0, 0));
    co_await cardlink::passPendingEvents();

    // writeFailed reports true once m_linkFailures has changed since the import began, that is,
    // after any link failure during the write.
    const int failuresBefore = m_linkFailures;
    cardlink::MonitorWriteSteps steps;
    // wait is captured by reference. It lives in this operation's frame, which lasts while
    // WriteMonitorData is awaited.
    steps.beforeChunk = [&wait](int k) {
        if (wait) {
            wait->ProgBar()->setValue(k);
            wait->raise();
        }
        return true;
    };
    // After each chunk, pending events are passed so the bar and notice repaint.
    steps.afterChunk = []() -> cardlink::LinkTask<void> { co_await cardlink::passPendingEvents(); };
    steps.writeFailed = [this, failuresBefore] { return m_linkFailures != failuresBefore; };
    const cardlink::MonitorWriteEnding ending =
        co_await cardlink::WriteMonitorData(cardlink::deviceLink(), file.bytes, steps);
    // The notice and wait window are gone before any outcome message shows.
    m_txtMsg->hide();
    closeWaitWindow();
    switch (ending) {
    case cardlink::MonitorWriteEnding::Written:
        // Only a completed write closes the port before the done message.
        co_await cardlink::deviceLink().closePortIfOpen();
        co_await shell::showMessage(QString::fromLatin1(kMsgImportDone).arg(path), MsgButtons::Ok, {},
                                    MsgIcon::None, this);
        break;
    case cardlink::MonitorWriteEnding::WriteFailed:
        co_await shell::showMessage(QString::fromLatin1(kMsgImportFailed).arg(path), MsgButtons::Ok, {},
                                    MsgIcon::None, this);
        break;
    // A stopped import ends without a message.
    case cardlink::MonitorWriteEnding::Stopped:
        break;
    }
}

} // namespace mainwindow
