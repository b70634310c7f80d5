/*
 * Implements the adjustment console window: its bars step the card's digitiser and transmitter
 * registers, Default and Save copy preset rows, and three pictures open test-bar windows.
 * Form_Load either enters demo mode or learns the preset name, then runs readPositions.
 * readPositions reads the digitiser bank, the transmitter bank and the laser serial in turn,
 * placing the bars from each reply while the next read runs. It sets ConsoleFields::Active only
 * once the transmitter bytes are in, and steps write only while Active is set. State shared across
 * calls lives in consoleFields(): the register bytes read, per-bar changed flags, offsets and
 * averages.
 */
#include "frmConsole.h"

#include "accessible_windows.h"
#include "card_parameters.h"
#include "clickable_label.h"
#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmTest.h"
#include "frmTestC.h"
#include "link_clock.h"
#include "module_state.h"
#include "presets_database.h"
#include "register_chips.h"
#include "settings_store.h"
#include "shell_state.h"
#include "test_bars.h"
#include "twips.h"
#include "ucScrollChange.h"
#include "value_conversions.h"
#include "window_hold.h"
#include "window_registry.h"
#include "work_in_pauses.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <array>
#include <optional>

namespace console {

using cardlink::byteAt;
using presetsdb::RegisterColumn;

namespace {

using controls::twipsToPixels;
using shell::ColorBarCode;
using shell::MsgAnswer;
using shell::MsgButtons;
using shell::MsgIcon;
using shell::PhaseBarCode;

// Design layout in twips.
constexpr int kClientWidth = 6315;
constexpr int kClientHeight = 5900;
constexpr QRect kPhaseFrame{120, 480, 6075, 1180};
constexpr QRect kColorFrame{120, 1710, 6075, 1620};
constexpr QRect kCustomerFrame{120, 3380, 6075, 2060};
// Bars in a frame sit in rows, and row n's top is kFirstBarTop + n × kBarPitch, so row 3 lies at
// 1580 twips.
constexpr int kFirstBarTop = 260;
constexpr int kBarPitch = 440;
constexpr int kLabelLeft = 120;
constexpr int kLabelWidth = 1130;
constexpr int kBarLeft = 1290;
constexpr QSize kBarSize{3060, 435};
// Left edge and size shared by the three test pictures; each picture adds its own top: 300, 520 or
// 740 twips.
constexpr QRect kPictureArea{4500, 300, 1380, 480};
constexpr int kPictureLabelGap = 40;
constexpr int kButtonTop = 5480;
constexpr QSize kButtonSize{1000, 360};
constexpr int kBackColour = 0xC0C0C0;

// What a click on a test-bar picture does now: show the bars, or close them (state not 0).
QString barPictureTip(int state) {
    return QString::fromLatin1(state != 0 ? kTipClose : kTipShow);
}

// The test bars' stripe over the console, and the gaps of their placement.
constexpr int kStripeHeight = 500;
// Used when the test windows cannot fit beside the console, so a stripe is laid over the console
// just below a picture.
constexpr int kStripeBelowPicture = 350;
constexpr int kBarsOverlap = 100;

// Design windows of the coarse and position bars around a preset's values.
constexpr int kCoarseHalf = 63;
// The coarse window spans the divisor ± 63. The position window spans 254 (twice kPositionHalf)
// when the card's value moves it, and ± 127 around a default.
constexpr int kPositionHalf = 127;
constexpr int kPositionWindow = 254;

// Register lengths the load needs: the digitiser's up to 0DH, the transmitter's 32h to 34h.
constexpr int kDigitiserBytesUsed = 0x0D + 1;
constexpr int kTransmitterBytesUsed = 3;
constexpr int kLaserSerialLength = 5;

// Settings key under which the console's position is stored and restored.
const char* const kSectionName = "frmConsole";

// Draws eight stripes whose edges are i × width / 8, so rounding never leaves a gap. In gray,
// stripe i has value 255 - i × 255 / 7: 255, 219, … down to 0.
QImage colourBarsImage(QSize size, bool gray) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor colours[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                              Qt::magenta, Qt::red,    Qt::blue, Qt::black};
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        const QRect r(size.width() * i / n, 0, size.width() * (i + 1) / n - size.width() * i / n,
                      size.height());
        p.fillRect(r, gray ? QColor::fromHsv(0, 0, 255 - i * 255 / (n - 1)) : colours[i]);
    }
    p.setPen(Qt::black);
    // Draws the border one pixel in, so that its right and bottom lines fall inside the image.
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

// Falls back to the primary screen, and to 1024 × 768 when there is no screen at all.
QRect screenGeometry(const QWidget* w) {
    const QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}
int maximisedWidth(const QWidget* w) {
    const QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry().width() : screenGeometry(w).width();
}

QString appTitle() {
    return shell::shellState().AppTitle;
}

} // namespace

// A single set of fields shared by every console, kept after the window closes; resetConsoleFields
// puts back the defaults.
ConsoleFields& consoleFields() {
    static ConsoleFields fields;
    return fields;
}

void resetConsoleFields() {
    consoleFields() = ConsoleFields{};
}

frmConsole::frmConsole(QWidget* parent) : QWidget(parent, Qt::Window) {
    shell::showAsFrame(this);
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QString::fromLatin1(kTitle));
    controls::setEightPointFace(this);
    controls::setBackColor(this, kBackColour);
    buildControls();
    // The client size is fixed from the design twips, so the layout never stretches.
    setFixedSize(twipsToPixels(QSize(kClientWidth, kClientHeight)));
}

frmConsole::~frmConsole() = default;

// ---------------------------------------------------------------------------------------------
// Controls

void frmConsole::buildControls() {
    auto label = [](QWidget* parent, const char* name, const char* caption, const QRect& place) {
        auto* l = new QLabel(QString::fromLatin1(caption), parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(twipsToPixels(place));
        return l;
    };
    auto box = [this](const char* name, const char* text, const QRect& place) {
        auto* t = new QLineEdit(QString::fromLatin1(text), this);
        t->setObjectName(QString::fromLatin1(name));
        t->setGeometry(twipsToPixels(place));
        return t;
    };
    // The placeholder texts stay until a load writes the serial number.
    QLabel* lblCSerN = label(this, "lblCSerN", "LASER SERIAL #", {120, 150, 1400, 285});
    txtSerial = box("txtSerial", "XXXXX", {1560, 100, 900, 345});
    QLabel* lblLaserSN = label(this, "lblLaserSN", "Serial #", {2600, 150, 700, 285});
    txtCardSN = box("txtCardSN", "SSSSSSSS", {3300, 100, 1150, 345});
    // Each box and bar is named on the accessibility bus by its caption.
    lblCSerN->setBuddy(txtSerial);
    lblLaserSN->setBuddy(txtCardSN);
    lblRez = label(this, "lblRez", "XXXXXXXXXX", {4500, 100, 1695, 345});
    lblRez->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblRez->setTextFormat(Qt::PlainText); // a preset name from the database, shown as written
    QFont bold = lblRez->font();
    bold.setBold(true);
    lblRez->setFont(bold);

    auto frame = [this](const char* name, const char* caption, const QRect& place) {
        auto* f = new QGroupBox(QString::fromLatin1(caption), this);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(twipsToPixels(place));
        return f;
    };
    frPhase = frame("frPhase", " PHASE ADJUSTMENT", kPhaseFrame);
    frColor = frame("frColor", "COLOR", kColorFrame);
    frCustomer = frame("frCustomer", "", kCustomerFrame);

    constexpr quint32 grey = 0xC0C0C0;
    // Each bar's row inside its frame and its starting Max. setDefaultWindow and the read rules
    // later narrow the Min and Max of the coarse and H position bars.
    ucScrlCoarse = addBar(frPhase, "ucScrlCoarse", "lblCoar", "Coarse", 0, 15, grey);
    ucScrlPhase = addBar(frPhase, "ucScrlPhase", "lblFine", "Fine", 1, 31, grey);
    ucScrlR = addBar(frColor, "ucScrlR", "lblR", "R", 0, 127, 0xC0C0FF);
    ucScrlG = addBar(frColor, "ucScrlG", "lblG", "G", 1, 127, 0xC0FFC0);
    ucScrlB = addBar(frColor, "ucScrlB", "lblB", "B", 2, 127, 0xFFFF80);
    ucScrlBrite = addBar(frCustomer, "ucScrlBrite", "lblBrite", "BRIGHTNESS", 0, 127, grey);
    ucScrlContrast = addBar(frCustomer, "ucScrlContrast", "lblContrast", "CONTRAST", 1, 255, grey);
    ucScrlVPoz = addBar(frCustomer, "ucScrlVPoz", "lblVPoz", "V. POSITION", 2, 127, grey);
    ucScrlHPoz = addBar(frCustomer, "ucScrlHPoz", "lblHPoz", "H. POSITION", 3, 511, grey);

    const QSize picture = twipsToPixels(kPictureArea.size());
    // Each picture's click goes to its own handler; the label below it names the picture.
    picSharp = addPicture(frPhase, "picSharp", "lblCTestBar", "Phase TestBar", shell::phasePattern(picture),
                          kPictureArea.top(), &frmConsole::picSharp_Click);
    impicColor =
        addPicture(frColor, "impicColor", "lblColorBar", "Color TestBar", colourBarsImage(picture, false),
                   kPictureArea.top() + kBarPitch / 2, &frmConsole::impicColor_Click);
    impicGray =
        addPicture(frCustomer, "impicGray", "lblGrayBar", "Gray TestBar", colourBarsImage(picture, true),
                   kPictureArea.top() + kBarPitch, &frmConsole::impicGray_Click);
    // A press on the phase picture tells what a click on it does now.
    connect(picSharp, &controls::ClickableLabel::pressed, this,
            [this] { picSharp->setToolTip(barPictureTip(shell::shellState().PhaseBarState)); });

    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(twipsToPixels(QRect(QPoint(left, kButtonTop), kButtonSize)));
        return b;
    };
    cmdDefault = button("cmdDefault", "&Default", 2900);
    cmdSave = button("cmdSave", "&Save", 4000);
    cmdClose = button("cmdClose", "&Close", 5100);
    shell::onCommand(cmdDefault, this, &frmConsole::cmdDefault_Click);
    shell::onCommand(cmdSave, this, &frmConsole::cmdSave_Click);
    // Close is marked as the command that closes the window.
    shell::onCommand(cmdClose, this, &frmConsole::cmdClose_Click, shell::Command::Closes);

    using Step = shell::Op (frmConsole::*)();
    // Each bar's left and right steps go to their own handler, and each handler returns an Op.
    const std::pair<ucScrollChange*, std::pair<Step, Step>> handlers[] = {
        {ucScrlCoarse, {&frmConsole::ucScrlCoarse_StepLeft, &frmConsole::ucScrlCoarse_StepRight}},
        {ucScrlPhase, {&frmConsole::ucScrlPhase_StepLeft, &frmConsole::ucScrlPhase_StepRight}},
        {ucScrlR, {&frmConsole::ucScrlR_StepLeft, &frmConsole::ucScrlR_StepRight}},
        {ucScrlG, {&frmConsole::ucScrlG_StepLeft, &frmConsole::ucScrlG_StepRight}},
        {ucScrlB, {&frmConsole::ucScrlB_StepLeft, &frmConsole::ucScrlB_StepRight}},
        {ucScrlBrite, {&frmConsole::ucScrlBrite_StepLeft, &frmConsole::ucScrlBrite_StepRight}},
        {ucScrlContrast, {&frmConsole::ucScrlContrast_StepLeft, &frmConsole::ucScrlContrast_StepRight}},
        {ucScrlVPoz, {&frmConsole::ucScrlVPoz_StepLeft, &frmConsole::ucScrlVPoz_StepRight}},
        {ucScrlHPoz, {&frmConsole::ucScrlHPoz_StepLeft, &frmConsole::ucScrlHPoz_StepRight}},
    };
    for (const auto& [bar, pair] : handlers) {
        shell::onValueChange(bar, &ucScrollChange::StepLeft, this, pair.first);
        shell::onValueChange(bar, &ucScrollChange::StepRight, this, pair.second);
    }
}

// Lays out a caption label and a bar on one row. The bar shows a percent and moves one unit per
// step. It starts at 0 until a load places it.
ucScrollChange* frmConsole::addBar(QWidget* frame, const char* name, const char* labelName,
                                   const char* caption, int row, int max, quint32 colour) {
    const int top = kFirstBarTop + row * kBarPitch;
    auto* l = new QLabel(QString::fromLatin1(caption), frame);
    l->setObjectName(QString::fromLatin1(labelName));
    l->setGeometry(twipsToPixels(QRect(kLabelLeft, top, kLabelWidth, kBarSize.height())));
    auto* bar = new ucScrollChange(frame);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setMax(max);
    bar->setColorChange(colour);
    bar->setPercent(true);
    bar->setOneStep(1);
    bar->setGeometry(twipsToPixels(QRect(QPoint(kBarLeft, top), kBarSize)));
    bar->setValue(0);
    l->setBuddy(bar);
    // The arrows are named after the caption so that they can be told apart on the accessibility
    // bus.
    bar->nameArrows(QString::fromLatin1(caption));
    return bar;
}

// The event filter drives the colour tooltips on mouse moves (see eventFilter). The click is
// routed through onCommand to the member passed in.
controls::ClickableLabel* frmConsole::addPicture(QWidget* frame, const char* name, const char* labelName,
                                                 const char* caption, const QImage& image, int top,
                                                 shell::Op (frmConsole::*click)()) {
    // Any button's press arms the click; a double-click is no press of the picture's.
    auto* picture = new controls::ClickableLabel(frame, controls::ClickArming::Arms::AnyPress,
                                                 controls::ClickableLabel::DoubleClick::PassesOn);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setGeometry(twipsToPixels(QRect(QPoint(kPictureArea.left(), top), kPictureArea.size())));
    picture->setCursor(Qt::PointingHandCursor);
    picture->setMouseTracking(true);
    picture->installEventFilter(this);
    shell::onCommand(picture, &controls::ClickableLabel::clicked, this, [this, click] { return (this->*click)(); });
    auto* l = new QLabel(QString::fromLatin1(caption), frame);
    l->setObjectName(QString::fromLatin1(labelName));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The caption sits under the picture and is 100 twips wider on each side.
    l->setGeometry(
        twipsToPixels(QRect(kPictureArea.left() - 100, top + kPictureArea.height() + kPictureLabelGap,
                            kPictureArea.width() + 200, 285)));
    l->setBuddy(picture);
    return picture;
}

// Maps each Bar to its control. The nullptr return is only reached for a value outside the enum.
ucScrollChange* frmConsole::bar(Bar which) const {
    switch (which) {
    case Bar::Coarse:
        return ucScrlCoarse;
    case Bar::Phase:
        return ucScrlPhase;
    case Bar::Contrast:
        return ucScrlContrast;
    case Bar::R:
        return ucScrlR;
    case Bar::G:
        return ucScrlG;
    case Bar::B:
        return ucScrlB;
    case Bar::HPoz:
        return ucScrlHPoz;
    case Bar::VPoz:
        return ucScrlVPoz;
    }
    return nullptr;
}

// The value is counted from Min, which is what barWrites expects.
BarReading frmConsole::reading(Bar which) const {
    const ucScrollChange* b = bar(which);
    return {b->Value(), b->Min(), b->Max()};
}

void frmConsole::setButtonsEnabled(bool enabled) {
    cmdDefault->setEnabled(enabled);
    cmdSave->setEnabled(enabled);
    cmdClose->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Load

void frmConsole::enterDemoMode() {
    // With Active at 0, steps write nothing. Save and Default are disabled, while Close stays
    // usable.
    shell::ShellState& st = shell::shellState();
    consoleFields().Active = 0;
    st.PhaseBarState = code(PhaseBarCode::None);
    st.SelectedPresetName = QStringLiteral("DEMO");
    lblRez->setText(st.SelectedPresetName);
    cmdSave->setEnabled(false);
    cmdDefault->setEnabled(false);
}

// Takes one of several paths. A disconnected card goes to demo mode. With no preset selected, the
// parameters are read: a short block or DemoMode means demo, and an unknown resolution shows a
// message and closes. A preset already selected skips the read unless DemoMode is set. Only the
// remaining paths reach readPositions.
shell::Op frmConsole::Form_Load() {
    cardlink::ModuleState& st = cardlink::state();
    shell::ShellState& shared = shell::shellState();
    ConsoleFields& f = consoleFields();
    if (!st.Connected) {
        enterDemoMode();
        co_return;
    }

    // The bars write only once the card's values are known (end of readPositions).
    f.Active = 0;
    shared.PhaseBarState = code(PhaseBarCode::None);
    lblRez->setText(shared.SelectedPresetName);
    if (shared.SelectedPresetName.isEmpty()) {
        const cardlink::ReadReply params =
            co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock);
        st.CardParams = params.data;
        // A block shorter than the lookup needs sets DemoMode, so later openings go straight to
        // demo mode.
        if (st.CardParams.size() < cardlink::CardParameterBlock::kLookupLength) {
            shared.DemoMode = 1;
            enterDemoMode();
            co_return;
        }
        if (shared.DemoMode == 1) {
            enterDemoMode();
            co_return;
        }
        const QString name = shell::currentResolutionName(st.CardParams);
        if (name.isEmpty()) {
            co_await shell::showMessage(QString::fromLatin1(kMsgVideoNotValid), MsgButtons::Ok, {},
                                        MsgIcon::Critical, this);
            // Closing here ends the load before readPositions, so the bars are never placed and
            // the window is never shown.
            close();
            co_return;
        }
        shared.SelectedPresetName = name;
        lblRez->setText(name);
    } else if (shared.DemoMode == 1) {
        enterDemoMode();
        co_return;
    }

    co_await readPositions();
}

// Centres the H position and coarse windows on the default row's values, keeping a bound that
// would pass 0 or the register's limit. Example: a default start of 300 gives 173..427; a start of
// 100 keeps the old Min and sets Max to 227.
void frmConsole::setDefaultWindow() {
    const presetsdb::Database* db = cardlink::state().Db;
    if (db == nullptr) return;
    const auto found =
        db->findPreset(presetsdb::PresetTable::Defaults, shell::shellState().SelectedPresetName);
    // Without a default row the bars keep their bounds; the card's values place them below.
    if (!found.ok() || !found->has_value()) return;
    const presetsdb::PresetRow& row = **found;
    const auto r01 = row.registerValue(RegisterColumn::R01);
    const auto r02 = row.registerValue(RegisterColumn::R02);
    const auto r32 = row.registerValue(RegisterColumn::R32H);
    const auto r33 = row.registerValue(RegisterColumn::R33H);
    if (r32 && r33) {
        const int hpDef = hStartOf(*r32, *r33);
        if (hpDef - kPositionHalf > 0) ucScrlHPoz->setMin(hpDef - kPositionHalf);
        if (hpDef + kPositionHalf < kMaxHStart + 1) ucScrlHPoz->setMax(hpDef + kPositionHalf);
    }
    if (r01 && r02) {
        const int coarseDef = divisorOf(*r01, *r02);
        if (coarseDef - kCoarseHalf > 0) ucScrlCoarse->setMin(coarseDef - kCoarseHalf);
        if (coarseDef + kCoarseHalf < kMaxDivisor + 1) ucScrlCoarse->setMax(coarseDef + kCoarseHalf);
    }
}

namespace {

// A rule's bound assignments; a refused one (a range of zero width) is remembered, so that it can be
// made again once the other bound (or a fallback) has moved.
struct Assignments {
    // The bar's setMin and setMax report false when they refuse a bound; the refused ones are
    // queued here for retryRefused.
    ucScrollChange* bar;
    QList<std::pair<bool, int>> refused; // (Max?, value)

    void setMax(int v) {
        if (!bar->setMax(v)) refused.append({true, v});
    }
    void setMin(int v) {
        if (!bar->setMin(v)) refused.append({false, v});
    }
    void retryRefused() {
        // Retries go straight to the bar, so a bound refused again is dropped rather than queued
        // again.
        for (const auto& [isMax, v] : std::exchange(refused, {}))
            isMax ? bar->setMax(v) : bar->setMin(v);
    }
};

// Moves the window only when p lies at or beyond a bound. Example: with 1000..1126 and p = 900,
// setMax(963) is refused because it falls below Min 1000, setMin(837) succeeds, and the retry of
// 963 then succeeds.
void coarseRule(Assignments& a, int p) {
    if (p <= a.bar->Min()) {
        a.setMax(p + kCoarseHalf);
        a.setMin(p - kCoarseHalf > 0 ? p - kCoarseHalf : 0);
    } else if (p >= a.bar->Max()) {
        a.setMax(p + kCoarseHalf < kMaxDivisor + 1 ? p + kCoarseHalf : kMaxDivisor);
        a.setMin(p - kCoarseHalf);
    }
}

// Leaves the window alone while h lies within 254 above Min. Example: with Min 173 and h 500, 500
// - 173 = 327 is too far, so the window becomes 246..500.
void positionRule(Assignments& a, int h) {
    if (h > a.bar->Min()) {
        if (h - a.bar->Min() > kPositionWindow) {
            a.setMin(h - kPositionWindow);
            a.setMax(h);
        }
    } else {
        a.setMin(h);
        a.setMax(h + kPositionWindow);
    }
}

// Used after positionRule's refusals: the window is recentred at h ± 127, cut at 0 and at
// kMaxHStart.
void positionFallback(Assignments& a, int h) {
    if (h > a.bar->Min()) {
        if (h - kPositionHalf > 0) {
            a.setMin(h - kPositionHalf);
            a.setMax(h + kPositionHalf);
        } else {
            a.setMax(h + kPositionHalf);
            a.setMin(0);
        }
    } else if (h >= a.bar->Max()) {
        a.setMin(h - kPositionHalf);
        a.setMax(h + kPositionHalf < kMaxHStart + 1 ? h + kPositionHalf : kMaxHStart);
    }
}

} // namespace

// Reads three times in order: the digitiser bank, the transmitter bank, then the laser serial. The
// work posted after each read runs during the following one. A failed or short reply stops the
// load and leaves the console writing nothing.
cardlink::LinkTask<void> frmConsole::readPositions() {
    ConsoleFields& f = consoleFields();
    cardlink::DeviceLink& link = cardlink::deviceLink();
    // Where a first opening stood before it showed at its stored position during the last read.
    std::optional<QPoint> shownFrom;
    // Window work runs inside the card's pauses: the default row's lookup during the first read, what
    // a read's values do to the window during the next read.
    shell::WorkInPauses placing;
    // Queued first, so the default window is in place before the card's values are checked against
    // it.
    placing.post([this] {
        if (shell::isOpen(this)) setDefaultWindow();
    });
    // Runs the pending work before giving up. It sets m_defaultHeld so that a later successful
    // load turns Default back on.
    auto failed = [&] {
        placing.flush();
        // A console without the card's values writes nothing: no steps, no Save, no Default.
        f.Active = 0;
        cmdSave->setEnabled(false);
        cmdDefault->setEnabled(false);
        m_defaultHeld = true;
    };

    // The digitiser's first bank (00H on) and the transmitter's second (32h on).
    const cardlink::ReadReply dig =
        co_await link.ReadRegisters(cardlink::kDigitiserChip.selector, cardlink::kDigitiserChip.firstReadCount);
    if (!dig.ok() || dig.data.size() < kDigitiserBytesUsed) {
        failed();
        co_return;
    }
    // The reply's bytes are captured by value, since the placing runs after this scope moves on.
    placing.post([this, data = dig.data] {
        if (shell::isOpen(this)) placeDigitiserBars(data);
    });

    const cardlink::ReadReply tx =
        co_await link.ReadRegisters(cardlink::kTransmitterChip.selector, cardlink::kTransmitterChip.secondReadCount);
    // The digitiser bars are placed before the transmitter reply is checked.
    placing.flush();
    if (!tx.ok() || tx.data.size() < kTransmitterBytesUsed) {
        failed();
        co_return;
    }
    // Kept for steps and Default: byte 1 is register 33h, whose upper bits must be written back
    // unchanged.
    f.TxRegsRead = tx.data;
    placing.post([this, &shownFrom, data = tx.data] {
        if (!shell::isOpen(this)) return;
        placeTransmitterBars(data);
        // The card's values are known: the bars go live.
        consoleFields().Active = 1;
        cmdSave->setEnabled(true);
        if (m_defaultHeld) cmdDefault->setEnabled(true);
        m_defaultHeld = false;
        // A first opening shows now, while the serial number is read.
        if (isVisible()) return;
        shownFrom = pos();
        restorePosition();
        shell::presentWindow(this);
    });

    const cardlink::ReadReply serial = co_await link.ReadRegisters(cardlink::selector::LaserSerial, kLaserSerialLength);
    placing.flush();
    // With no serial number, a window shown during this load goes back to where it stood before
    // the stored position was applied.
    if (!serial.ok() || serial.data.size() < 2) {
        // Only a load that read everything takes the stored position.
        if (shownFrom) move(*shownFrom);
    } else {
        // Only the first five bytes are shown, even if the reply is longer.
        txtSerial->setText(QString::fromLatin1(serial.data.left(kLaserSerialLength)));
        if (!shownFrom) restorePosition();
    }
}

// Converts the digitiser bytes to bar positions. Example: 0Bh = 60 gives ROffset 30, so the R bar
// shows 127 - 30 = 97, which barWrites turns back into 60. An odd byte such as 61 loses its low
// bit.
void frmConsole::placeDigitiserBars(const QByteArray& regs) {
    ConsoleFields& f = consoleFields();
    auto reg = [&](int n) { return byteAt(regs, n); };

    const int p = divisorOf(reg(0x01), reg(0x02));
    Assignments coarse{ucScrlCoarse, {}};
    coarseRule(coarse, p);
    // A refused bound gets a second pass against the moved bounds. The first pass's refusals are
    // then retried.
    if (!coarse.refused.isEmpty()) {
        const auto refused = coarse.refused;
        coarseRule(coarse, p);
        coarse.refused = refused;
        coarse.retryRefused();
    }
    ucScrlCoarse->setValue(p - ucScrlCoarse->Min());
    // Example: 04h = 250 shows 31, which writes back as 248.
    ucScrlPhase->setValue(reg(0x04) / 8);

    f.ROffset = reg(0x0B) / 2;
    f.GOffset = reg(0x0C) / 2;
    f.BOffset = reg(0x0D) / 2;
    ucScrlR->setValue(ucScrlR->Max() - f.ROffset);
    ucScrlG->setValue(ucScrlG->Max() - f.GOffset);
    ucScrlB->setValue(ucScrlB->Max() - f.BOffset);
    // Example: offsets 30, 33 and 40 average to 34, so Brightness shows Max - 34.
    f.OffsetAverage = (f.ROffset + f.GOffset + f.BOffset) / 3;
    ucScrlBrite->setValue(ucScrlBrite->Max() - f.OffsetAverage);
    f.RGain = reg(0x08);
    f.GGain = reg(0x09);
    f.BGain = reg(0x0A);
    f.GainAverage = (f.RGain + f.GGain + f.BGain) / 3;
    // The contrast bar shows the average of the three gains, while its step writes one gain to all
    // three registers.
    ucScrlContrast->setValue(ucScrlContrast->Max() - f.GainAverage);
}

// The bytes are 32h, 33h and 34h. Only the low seven bits of 34h make the vertical position, so
// 85h shows 5.
void frmConsole::placeTransmitterBars(const QByteArray& regs) {
    const int h = hStartOf(byteAt(regs, 0), byteAt(regs, 1));
    const int v = byteAt(regs, 2) & 0x7F;
    Assignments position{ucScrlHPoz, {}};
    positionRule(position, h);
    if (!position.refused.isEmpty()) {
        const auto refused = position.refused;
        positionFallback(position, h);
        position.refused = refused;
        position.retryRefused();
    }
    // The value is counted from the Min that the rules have just set.
    ucScrlHPoz->setValue(h - ucScrlHPoz->Min());
    ucScrlVPoz->setValue(v);
}

// Works in twips. restoreEditorPosition is given the stored place, the current one, and the screen
// and window sizes, and returns where the window goes.
void frmConsole::restorePosition() {
    const auto stored = shell::settings().windowPosition(QString::fromLatin1(kSectionName));
    if (!stored) return;
    const QSize screen = controls::pixelsToTwips(screenGeometry(this).size());
    const QSize window = controls::pixelsToTwips(frameGeometry().size());
    const QPoint at = controls::pixelsToTwips(pos());
    const shell::TwipsPosition p = shell::restoreEditorPosition(
        stored, {at.x(), at.y()}, {screen.width(), screen.height()}, {window.width(), window.height()});
    move(twipsToPixels(QPoint(p.left, p.top)));
}

// ---------------------------------------------------------------------------------------------
// Closing

void frmConsole::cmdClose_Click() {
    close();
}

// Stores the position and closes any open test windows. The close is accepted in every case.
void frmConsole::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    Form_Unload();
    event->accept();
}

void frmConsole::Form_QueryUnload() {
    const QPoint at = controls::pixelsToTwips(pos());
    shell::settings().storeWindowPosition(QString::fromLatin1(kSectionName), {at.x(), at.y()});
}

void frmConsole::Form_Unload() {
    const shell::ShellState& st = shell::shellState();
    // A state other than None means that test window is open and is closed along with the console.
    if (st.PhaseBarState != code(PhaseBarCode::None))
        shell::windowRegistry().close(QString::fromLatin1(shell::frmTest::kName));
    if (st.ColorBarState != code(ColorBarCode::None))
        shell::windowRegistry().close(QString::fromLatin1(shell::frmTestC::kName));
}

// ---------------------------------------------------------------------------------------------
// Steps

cardlink::LinkTask<void> frmConsole::writeBar(Bar which, int reg33Upper) {
    // Writes the bar's bytes one at a time, each awaited in order; Coarse, for example, writes 01h
    // and then 02h.
    const QList<RegisterWrite> writes = barWrites(which, reading(which), reg33Upper);
    for (const RegisterWrite& w : writes) {
        const QByteArray value(1, static_cast<char>(w.value));
        co_await cardlink::deviceLink().WriteRegister(w.selector, w.reg, value);
    }
}

// Coarse and Phase pause one tick before writing. The changed flag is set even when nothing is
// written, so a later Save still stores the bar.
cardlink::LinkTask<void> frmConsole::step(Bar which) {
    ConsoleFields& f = consoleFields();
    if (which == Bar::Coarse || which == Bar::Phase) co_await cardlink::pause(1);
    // Live only with the card's registers read, 33h among them.
    if (f.Active != 0 && f.TxRegsRead.size() >= 2) co_await writeBar(which, byteAt(f.TxRegsRead, 1));
    f.changed(which) = 1;
}

// Moves the three colour bars by d, each clamped to 0..Max - Min, then steps each one. Example: R
// at 120 of 127 with d = 10 stops at 127. The brightness bar itself is not written here.
cardlink::LinkTask<void> frmConsole::brightnessStep(int d) {
    // Each colour bar stays within its own range, so no offset byte leaves 0..255.
    for (ucScrollChange* b : {ucScrlR, ucScrlG, ucScrlB})
        b->setValue(std::clamp(b->Value() + d, 0, std::max(0, b->Max() - b->Min())));
    for (Bar colour : std::array{Bar::R, Bar::G, Bar::B})
        co_await step(colour);
}

// ---------------------------------------------------------------------------------------------
// Save and Default

shell::Op frmConsole::cmdSave_Click() {
    // Refreshes the card's parameters, or clears them when disconnected so that the length check
    // below reports no data.
    cardlink::ModuleState& st = cardlink::state();
    shell::ShellState& shared = shell::shellState();
    const QString title = appTitle();
    if (st.Connected) {
        // The card's parameters are the program's: kept whatever becomes of the window.
        co_await cardlink::deviceLink().ReadCardParameters();
    } else {
        st.CardParams.clear();
    }
    if (st.CardParams.size() < cardlink::CardParameterBlock::kLookupLength) {
        co_await shell::showMessage(QString::fromLatin1(kMsgNoCurrentData), MsgButtons::Ok, title, MsgIcon::None,
                                    this);
        co_return;
    }
    shared.SelectedPresetName = shell::currentResolutionName(st.CardParams);
    const QString name = shared.SelectedPresetName;
    const QString question = QString::fromLatin1(kMsgSaveQuestion).arg(name);
    const MsgAnswer save = co_await shell::showMessage(question, MsgButtons::YesNoCancel,
                                                       QString::fromLatin1(kTitleSave), MsgIcon::None, this);
    if (save != MsgAnswer::Yes) co_return;

    // The buttons stay disabled for the whole save, and come back after the message.
    setButtonsEnabled(false);
    const QString problem = co_await saveChanges(name);
    // The last step: the message, if any, and the buttons back.
    if (!problem.isEmpty()) co_await shell::showMessage(problem, MsgButtons::Ok, title, MsgIcon::None, this);
    setButtonsEnabled(true);
}

// Returns an error text, or an empty one on success. It updates the customer row with the changed
// bars' bytes and clears their flags only after that succeeds. It then reads the row back as the
// card's record and writes it at the resolution's slot.
cardlink::LinkTask<QString> frmConsole::saveChanges(QString name) {
    ConsoleFields& f = consoleFields();
    presetsdb::Database* db = cardlink::state().Db;
    const auto found = db != nullptr ? db->findPreset(presetsdb::PresetTable::Customer, name)
                                     : presetsdb::Result<std::optional<presetsdb::PresetRow>>(std::nullopt);
    if (!found.ok()) co_return found.error();
    if (!found->has_value()) co_return QString::fromLatin1(kMsgNoCurrentData);

    // The moved bars' columns, as their steps wrote them; 33h keeps the stored row's upper bits.
    f.Reg33Upper = (*found)->registerValue(RegisterColumn::R33H).value_or(0) & 0xFE;
    presetsdb::RegisterValues values;
    QList<Bar> saved;
    for (Bar b : kSaveOrder) {
        if (f.changed(b) == 0) continue;
        // One bar can fill several columns; Contrast, for example, fills 08h, 09h and 0Ah.
        for (const RegisterWrite& w : barWrites(b, reading(b), f.Reg33Upper))
            values[columnOfWrite(w)] = w.value;
        saved.append(b);
    }
    if (!values.empty()) {
        const auto updated = db->updateCustomerValues(name, values);
        if (!updated.ok()) co_return updated.error();
        if (!*updated) co_return QString::fromLatin1(kMsgNoCurrentData);
    }
    for (Bar b : saved)
        f.changed(b) = 0;

    const auto stored = db->findPreset(presetsdb::PresetTable::Customer, name);
    if (!stored.ok()) co_return stored.error();
    if (!stored->has_value()) co_return QString::fromLatin1(kMsgNoCurrentData);
    QString badColumn;
    const std::optional<QByteArray> record = customerPresetRecord(**stored, &badColumn);
    if (!record) co_return QString::fromLatin1(kMsgBadStoredValue).arg(badColumn, name);
    // The record is built from the row as stored, so values from other columns go to the card as
    // well.
    co_await cardlink::pause(1);

    const auto code = db->resolutionCode(name);
    if (!code.ok()) co_return code.error();
    // Only a slot inside the preset area is written.
    const std::optional<int> address = code->has_value() ? recordAddressOfCode(**code) : std::nullopt;
    if (!address) co_return QString::fromLatin1(kMsgNoCurrentData);
    // The address is split into high and low bytes: 600 becomes 2 and 88.
    co_await cardlink::deviceLink().WriteDBBlock(*address / 256, *address % 256, *record);
    co_return QString();
}

// Checks everything before changing anything: the card's current preset, live registers, the
// user's consent, both rows, and that every default value is a byte. It then copies the defaults
// to the customer row, sets the bar windows around them and writes all eight bars to the card.
shell::Op frmConsole::cmdDefault_Click() {
    cardlink::ModuleState& st = cardlink::state();
    shell::ShellState& shared = shell::shellState();
    ConsoleFields& f = consoleFields();
    const QString title = appTitle();
    // The last step: a message.
    auto tell = [&](const QString& message) {
        return shell::showMessage(message, MsgButtons::Ok, title, MsgIcon::None, this);
    };
    if (st.Connected) {
        st.CardParams = (co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock)).data;
        if (st.CardParams.size() < cardlink::CardParameterBlock::kLookupLength) {
            co_await tell(QString::fromLatin1(kMsgNoCurrentData));
            co_return;
        }
        shared.SelectedPresetName = shell::currentResolutionName(st.CardParams);
    } else if (shared.SelectedPresetName.isEmpty()) {
        co_await tell(QString::fromLatin1(kMsgNoCurrentData));
        co_return;
    }
    // The registers are written back around 33h as the console read it.
    if (f.Active == 0 || f.TxRegsRead.size() < 2) {
        co_await tell(QString::fromLatin1(kMsgNoCardValues));
        co_return;
    }
    const QString name = shared.SelectedPresetName;
    const MsgAnswer sure =
        co_await shell::showMessage(QString::fromLatin1(kMsgDefaultQuestion).arg(name), MsgButtons::OkCancel,
                                    QString::fromLatin1(kTitleDefault), MsgIcon::None, this);
    if (sure != MsgAnswer::Ok) co_return;

    presetsdb::Database* db = st.Db;
    if (db == nullptr) {
        co_await tell(QString::fromLatin1(kMsgNoDefaultData));
        co_return;
    }
    const auto def = db->findPreset(presetsdb::PresetTable::Defaults, name);
    if (!def.ok() || !def->has_value()) {
        co_await tell(QString::fromLatin1(kMsgNoDefaultData));
        co_return;
    }
    const auto cust = db->findPreset(presetsdb::PresetTable::Customer, name);
    if (!cust.ok() || !cust->has_value()) {
        co_await tell(QString::fromLatin1(kMsgNoCurrentData));
        co_return;
    }
    const presetsdb::PresetRow& row = **def;

    // Every copied value must be a byte before anything changes.
    presetsdb::RegisterValues values;
    for (RegisterColumn column : kDefaultColumns) {
        const std::optional<int> v = row.registerValue(column);
        // Any value outside 0..255 stops Default before the row is changed.
        if (!v || *v < 0 || *v > 255) {
            co_await tell(QString::fromLatin1(kMsgBadStoredValue).arg(presetsdb::columnName(column), name));
            co_return;
        }
        values[column] = *v;
    }
    auto d = [&](RegisterColumn column) { return values.at(column); };

    setButtonsEnabled(false);
    co_await cardlink::passPendingEvents();
    const auto updated = db->updateCustomerValues(name, values);
    // On a failed update the buttons come back and the bars stay as they were.
    if (!updated.ok() || !*updated) {
        co_await tell(updated.ok() ? QString::fromLatin1(kMsgNoCurrentData) : updated.error());
        setButtonsEnabled(true);
        co_return;
    }

    // Example: a divisor of 1063 gives the window 1000..1126. Value 63 then writes 1063 back.
    const int p = divisorOf(d(RegisterColumn::R01), d(RegisterColumn::R02));
    Assignments coarse{ucScrlCoarse, {}};
    coarse.setMax(p + kCoarseHalf);
    coarse.setMin(p - kCoarseHalf);
    coarse.retryRefused();
    ucScrlCoarse->setValue(kCoarseHalf);
    ucScrlPhase->setValue(d(RegisterColumn::R04) / 8);
    // Only 08h's default places the contrast bar; its write then sets all three gains to that
    // byte.
    ucScrlContrast->setValue(ucScrlContrast->Max() - d(RegisterColumn::R08));
    ucScrlR->setValue(ucScrlR->Max() - d(RegisterColumn::R0BH) / 2);
    ucScrlG->setValue(ucScrlG->Max() - d(RegisterColumn::R0CH) / 2);
    ucScrlB->setValue(ucScrlB->Max() - d(RegisterColumn::R0DH) / 2);
    f.OffsetAverage = (ucScrlR->Value() + ucScrlG->Value() + ucScrlB->Value()) / 3;
    ucScrlBrite->setValue(f.OffsetAverage);
    // The H window spans the start ± 127, and value 127 writes the start itself.
    const int h = hStartOf(d(RegisterColumn::R32H), d(RegisterColumn::R33H));
    Assignments position{ucScrlHPoz, {}};
    position.setMin(h - kPositionHalf);
    position.setMax(h + kPositionHalf);
    position.retryRefused();
    ucScrlHPoz->setValue(kPositionHalf);
    ucScrlVPoz->setValue(d(RegisterColumn::R34H) - ucScrlVPoz->Min());

    // Writes all eight bars in Save's order, whether or not they were changed.
    f.Reg33Upper = byteAt(f.TxRegsRead, 1) & 0xFE;
    for (Bar b : kSaveOrder)
        co_await writeBar(b, f.Reg33Upper);
    setButtonsEnabled(true);
    co_await tell(QString::fromLatin1(kMsgDefaultDone));
}

// ---------------------------------------------------------------------------------------------
// Test-bar pictures

bool frmConsole::eventFilter(QObject* watched, QEvent* event) {
    // A colour picture tells, while the pointer moves over it, what a click on it does now.
    if (event->type() == QEvent::MouseMove && (watched == impicColor || watched == impicGray))
        static_cast<QWidget*>(watched)->setToolTip(barPictureTip(shell::shellState().ColorBarState));
    return QWidget::eventFilter(watched, event);
}

// A hidden window with a frame is given the console's frame thickness. Example: client height 400,
// with a console frame 530 tall around 500 of client, gives 430.
int frmConsole::outerHeight(const QWidget* window) const {
    if (window->isVisible() || shell::isFrameless(window)) return window->frameGeometry().height();
    // A hidden window has no frame yet: it gets one like the console's.
    return window->height() + frameGeometry().height() - height();
}

// Takes a QPointer, so a window closed while it is being shown is seen as gone and left alone. The
// window spans the screen's width from its left edge.
cardlink::LinkTask<void> frmConsole::placeBarWindow(QPointer<QWidget> window, int top, std::optional<int> height) {
    // Shown first, and placed by its outer measures once the desktop has framed it.
    std::vector<QPointer<QWidget>> shown{window};
    co_await shell::showFramed(this, std::move(shown));
    if (!shell::isOpen(window)) co_return;
    const QRect screen = screenGeometry(this);
    shell::setOuterTop(window, top);
    if (height) shell::setOuterHeight(window, *height);
    shell::setOuterLeft(window, screen.left());
    // As wide as a maximised window, from the screen's own measure.
    shell::setOuterWidth(window, maximisedWidth(this));
}

// Toggles the phase test window. When opening, it picks a stripe over the console if the console
// and the window together are taller than the screen. Otherwise it places the window above the
// console when below would run off the screen, and below it in the remaining case. Example: screen
// 1080, console 600 tall at 400, window 300: 400 + 600 + 300 > 1080, so top = 100.
shell::Op frmConsole::picSharp_Click() {
    shell::ShellState& st = shell::shellState();
    if (st.PhaseBarState != code(PhaseBarCode::None)) {
        st.PhaseBarState = code(PhaseBarCode::None);
        shell::windowRegistry().close(QString::fromLatin1(shell::frmTest::kName));
        co_return;
    }
    co_await cardlink::passPendingEvents();
    const QPointer<QWidget> test = co_await shell::testBarWindow(shell::frmTest::kName);
    if (test == nullptr) co_return;

    const QRect screen = screenGeometry(this);
    const QRect c = frameGeometry();
    const int p = outerHeight(test);
    int top = 0;
    std::optional<int> stripe;
    if (p + c.height() > screen.height()) {
        top =
            c.top() + frPhase->y() + picSharp->y() + picSharp->height() + twipsToPixels(kStripeBelowPicture);
        stripe = twipsToPixels(kStripeHeight);
        st.PhaseBarState = code(PhaseBarCode::OverConsole);
    } else if (c.top() - screen.top() + c.height() + p > screen.height()) {
        top = c.top() - p;
        st.PhaseBarState = code(PhaseBarCode::BesideConsole);
    } else {
        top = c.top() + c.height();
        st.PhaseBarState = code(PhaseBarCode::BesideConsole);
    }
    co_await cardlink::passPendingEvents();
    // The window may have been closed while events ran; placing stops if so.
    if (!shell::windowRegistry().isLoaded(QString::fromLatin1(shell::frmTest::kName))) co_return;
    co_await placeBarWindow(test, top, stripe);
}

// Opens both test windows and places the colour bars. They go as a stripe over the console if the
// console and both windows overflow the screen. Otherwise they go above both, just above the
// console, or below the phase window overlapping it by 100 twips, depending on what fits under the
// console.
cardlink::LinkTask<void> frmConsole::openColorBars(bool gray) {
    shell::ShellState& st = shell::shellState();
    co_await cardlink::passPendingEvents();
    const QPointer<QWidget> test = co_await shell::testBarWindow(shell::frmTest::kName);
    const QPointer<shell::frmTestC> bars =
        qobject_cast<shell::frmTestC*>(co_await shell::testBarWindow(shell::frmTestC::kName));
    if (!shell::isOpen(test) || bars == nullptr) co_return;

    const QRect screen = screenGeometry(this);
    const QRect c = frameGeometry();
    const int p = outerHeight(test);
    const int b = outerHeight(bars);
    const int below = c.top() - screen.top() + c.height();
    int top = 0;
    std::optional<int> stripe;
    if (p + c.height() + b > screen.height()) {
        // The stripe over the console lies below the colour picture, whichever picture opened it.
        top = c.top() + frColor->y() + impicColor->y() + impicColor->height() +
              twipsToPixels(kStripeBelowPicture);
        stripe = twipsToPixels(kStripeHeight);
        st.ColorBarState = code(gray ? ColorBarCode::GrayOver : ColorBarCode::ColorOver);
    } else {
        if (below + p > screen.height())
            top = c.top() - b - p;
        else if (below + p + b > screen.height())
            top = c.top() - b;
        else
            top = c.top() + c.height() + p - twipsToPixels(kBarsOverlap);
        st.ColorBarState = code(gray ? ColorBarCode::GrayBeside : ColorBarCode::ColorBeside);
    }
    // The bars may be closed during placement, hence the check before loading the picture.
    co_await placeBarWindow(bars.data(), top, stripe);
    if (bars != nullptr)
        bars->loadPicture(shell::programFilePath(
            QString::fromLatin1(gray ? shell::kGrayBarsPicture : shell::kColorBarsPicture)));
}

// With nothing shown, opens the bars. A click on the picture whose bars are already shown closes
// them. A click on the other picture swaps the picture in the same window and keeps whether it
// lies over or beside the console.
shell::Op frmConsole::barPictureClicked(bool gray) {
    shell::ShellState& st = shell::shellState();
    using enum ColorBarCode;
    const auto state = static_cast<ColorBarCode>(st.ColorBarState);
    if (state == None) {
        co_await openColorBars(gray);
        co_return;
    }
    // The other picture's bars switch in place, in the same window.
    const bool otherShown =
        gray ? state == ColorBeside || state == ColorOver : state == GrayBeside || state == GrayOver;
    if (!otherShown) {
        st.ColorBarState = code(None);
        shell::windowRegistry().close(QString::fromLatin1(shell::frmTestC::kName));
        co_return;
    }
    const bool over = state == ColorOver || state == GrayOver;
    st.ColorBarState = code(gray ? (over ? GrayOver : GrayBeside) : (over ? ColorOver : ColorBeside));
    auto* bars = shell::windowRegistry().findAs<shell::frmTestC>(QString::fromLatin1(shell::frmTestC::kName));
    if (bars != nullptr)
        bars->loadPicture(shell::programFilePath(
            QString::fromLatin1(gray ? shell::kGrayBarsPicture : shell::kColorBarsPicture)));
}

} // namespace console
