#include "frmReadEEPresets.h"

#include "accessible_windows.h"
#include "card_preset_area.h"
#include "cell_names.h"
#include "device_link.h"
#include "frmWait.h"
#include "module_state.h"
#include "presets_texts.h"
#include "shell_state.h"
#include "twips.h"
#include "window_registry.h"
#include "window_roles.h"
#include "work_in_pauses.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComplex>
#include <QTableWidget>

namespace presets {

namespace {

using controls::twipsToPixels;

constexpr int kAddressWidth = 750;
constexpr int kAddressWidthWide = 600;
constexpr int kByteWidth = 400;
constexpr int kWideWindow = 9500;
constexpr int kGridMargin = 50;
// The window's design size, in twips.
constexpr QSize kDesign{9500, 6600};
constexpr int kRowBytes = 32;
constexpr int kReadBytes = 16;

QString hex(int value, int digits = 0) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The platform style draws a scroll bar's thumb lighter than its track: beside the table's white cells a
// long thumb vanishes, and the track's grey ends read as thumbs. This style draws the thumb darker than
// the track, in an outline, as a thumb is seen.
class VisibleThumbStyle : public QProxyStyle {
public:
    VisibleThumbStyle() : QProxyStyle(QApplication::style()->name()) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ScrollBar) return;
        const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (thumb.isEmpty()) return;
        const QPalette& palette = option->palette;
        painter->save();
        painter->fillRect(thumb, palette.color(QPalette::Button).darker(125));
        painter->setPen(palette.color(QPalette::Dark));
        painter->drawRect(thumb.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

frmReadEEPresets::frmReadEEPresets(QWidget* parent) : QWidget(parent) {
    shell::showAsFrame(this);
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QString::fromLatin1(kDumpCaption));
    controls::setEightPointFace(this);
    setMenuEntryEnabled(false);

    m_grTable = new QTableWidget(1, kDumpColumns + 1, this);
    m_grTable->setObjectName(QStringLiteral("grTable"));
    m_grTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grTable->verticalHeader()->hide();
    m_grTable->verticalHeader()->setDefaultSectionSize(m_grTable->fontMetrics().height() + 4);
    m_grTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QStringList headings{QStringLiteral("Address")};
    for (int c = 1; c <= kDumpColumns; ++c)
        headings << hex(c - 1, 2);
    m_grTable->setHorizontalHeaderLabels(headings);
    controls::keepCellsNamed(m_grTable, {0, "Address"});
    m_grTable->setColumnWidth(0, twipsToPixels(kAddressWidth));
    // Never narrower than "255" in the face at hand.
    const int byteWidth = std::max(twipsToPixels(kByteWidth),
                                   m_grTable->fontMetrics().horizontalAdvance(QStringLiteral("255")) + 10);
    for (int c = 1; c <= kDumpColumns; ++c)
        m_grTable->setColumnWidth(c, byteWidth);
    // The window keeps the style, and outlives the table's scroll bars that use it.
    auto* thumbStyle = new VisibleThumbStyle;
    thumbStyle->setParent(this);
    m_grTable->verticalScrollBar()->setStyle(thumbStyle);
    m_grTable->horizontalScrollBar()->setStyle(thumbStyle);
    m_grTable->setGeometry(0, 0, twipsToPixels(kDesign.width() - kGridMargin),
                           twipsToPixels(kDesign.height() - kGridMargin));
    resize(twipsToPixels(kDesign));
}

frmReadEEPresets::~frmReadEEPresets() {
    setMenuEntryEnabled(true);
}

void frmReadEEPresets::setMenuEntryEnabled(bool enabled) {
    shell::enableMainMenuItem(shell::SharedMenuItem::ReadAutopresets, enabled);
}

shell::Op frmReadEEPresets::readTable() {
    if (m_read) co_return;
    m_read = true;
    const cardlink::ModuleState& st = cardlink::state();
    if (!st.Connected || !cardlink::hasDeviceLink()) co_return;
    // Pages whose addresses run past 0x7FFF are refused by the prompt already, and here too.
    const std::optional<int> start = cardlink::autoPresetBaseAddress(shell::shellState().AutoPresetPage);
    if (!start) co_return;
    const int base = *start;
    m_grTable->setRowCount(kDumpRows);
    cardlink::DeviceLink& link = cardlink::deviceLink();
    // What each read brings is shown while the next read's pauses run; the last read's after it.
    shell::WorkInPauses display;
    for (int r = 1; r <= kDumpRows; ++r) {
        const int address = base + (r - 1) * kRowBytes;
        display.post([this, r, address] {
            if (shell::frmWait* wait = shell::waitWindow()) {
                wait->raise();
                // The bar counts the rows: it is full once the last row is being read.
                wait->ProgBar()->setRange(0, kDumpRows);
                wait->ProgBar()->setValue(r);
            }
            m_grTable->setItem(r - 1, 0, new QTableWidgetItem(hex(address)));
        });
        for (int half = 0; half < 2; ++half) {
            const int from = address + half * kReadBytes;
            const cardlink::ReadReply answer =
                co_await link.ReadDBBlock(cardlink::selector::CardMemory, 66, from / 256, from % 256);
            display.post([this, r, half, reply = answer] {
                // A failed or short read shows its missing bytes as such, never as numbers.
                for (int i = 0; i < kReadBytes; ++i) {
                    const bool got = reply.ok() && i < reply.data.size();
                    const QString text = got ? QString::number(static_cast<quint8>(reply.data.at(i)))
                                             : QString::fromLatin1(kCellNotRead);
                    m_grTable->setItem(r - 1, 1 + half * kReadBytes + i, new QTableWidgetItem(text));
                }
            });
            if (!st.Connected) { // the link's error path has run
                display.flush();
                co_return;
            }
        }
    }
    display.flush();
}

void frmReadEEPresets::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmReadEEPresets::Form_Resize() {
    const QSize inner = controls::pixelsToTwips(size());
    if (inner.width() <= kWideWindow) return;
    m_grTable->setColumnWidth(0, twipsToPixels(kAddressWidthWide));
    m_grTable->resize(twipsToPixels(inner.width() - kGridMargin),
                      twipsToPixels(inner.height() - kGridMargin));
}

void frmReadEEPresets::closeEvent(QCloseEvent* event) {
    setMenuEntryEnabled(true);
    QWidget::closeEvent(event);
}

} // namespace presets
