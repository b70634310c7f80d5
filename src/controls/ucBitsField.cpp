/*
 * Builds the bit-field editor from eight BitBox children and two QLabel read-outs placed from
 * twips constants, plus a keyed container of such editors. The host picks a bit with BitIndex and
 * then changes that one box's visibility, enablement or read-only look; WriteByte and clicks both
 * end in refreshReadouts, which recomputes the read-outs from the box texts. Every bit starts
 * outside the field (m_visible all false), so until setBitVisible(true) runs for a bit, WriteByte
 * leaves its box alone and setBitEnable and setBitRead ignore it.
 */
#include "ucBitsField.h"

#include "bit_box.h"
#include "colors.h"
#include "twips.h"

#include <QLabel>
#include <QStringList>

namespace {

using controls::toQColor;
using controls::twipsToPixels;

// Colours of a bit's looks.
constexpr quint32 kHidden = 0x808080;                      // not part of the field
constexpr quint32 kFixed = controls::syscolor::ButtonFace; // part of the field, not clickable
constexpr quint32 kEditable = controls::syscolor::Window;  // clickable
constexpr quint32 kReadOnly = 0xC0FFFF;                    // marked read-only

// Layout in twips. Bit 7 stands leftmost; the gap between bits 4 and 3 is wider, so the nibbles
// stand apart.
constexpr int kBoxTop = 20;
constexpr int kBoxWidth = 180;
constexpr int kBoxHeight = 285;
// Boxes stand 190 twips apart, except bit 4 (580) and bit 3 (840), which stand 260 apart.
constexpr std::array<int, 8> kBoxLeft = {1410, 1220, 1030, 840, 580, 390, 200, 0}; // by bit number
constexpr QRect kFSumPlace{1670, 15, 380, 285};
// These places give the control a fixed size of 2495 by 310 twips.
constexpr QRect kHexPlace{2080, 15, 375, 280};
// The control's fixed size: right of the hex read-out + 40, bottom of the decimal read-out + 10.
constexpr QSize kSize{kHexPlace.x() + kHexPlace.width() + 40, kFSumPlace.y() + kFSumPlace.height() + 10};

// The design backgrounds of the boxes before a host sets them up.
quint32 designBackground(int bit) {
    if (bit == 7) return 0xFFFFFF;
    if (bit == 0) return kReadOnly;
    return kEditable;
}

QLabel* makeReadout(QWidget* parent, const char* name, const QRect& place, Qt::Alignment align,
                    quint32 background) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(twipsToPixels(place));
    label->setAlignment(align | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, toQColor(background));
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    return label;
}

} // namespace

ucBitsField::ucBitsField(QWidget* parent) : QWidget(parent) {
    setFixedSize(twipsToPixels(kSize));
    controls::setEightPointFace(this);

    for (int i = 0; i < 8; ++i) {
        auto* box = new BitBox(this);
        box->setObjectName(QStringLiteral("txtBit_%1").arg(i));
        box->setGeometry(twipsToPixels(QRect(kBoxLeft[i], kBoxTop, kBoxWidth, kBoxHeight)));
        box->setText(QStringLiteral("0"));
        box->setBackground(toQColor(designBackground(i)));
        box->setAccessibleName(QStringLiteral("Bit %1").arg(i));
        connect(box, &BitBox::clicked, this, [this, i] { clickBox(i); });
        m_box[i] = box;
    }
    // Tab moves from bit 0 to bit 7, which is right to left on screen.
    for (int i = 0; i < 7; ++i)
        setTabOrder(m_box[i], m_box[i + 1]);

    m_lblFSum = makeReadout(this, "lblFSum", kFSumPlace, Qt::AlignRight, controls::syscolor::Highlight3D);
    m_lblHex = makeReadout(this, "lblHex", kHexPlace, Qt::AlignHCenter, 0xE0E0E0);
    refreshReadouts();
}

int ucBitsField::ReadByte() const {
    int sum = 0;
    // Every box is summed, hidden ones too; a hidden box's text has been cleared, so it adds
    // nothing.
    for (int i = 0; i < 8; ++i)
        if (m_box[i]->text() == QLatin1String("1")) sum += 1 << i;
    return sum;
}

bool ucBitsField::BitVisible() const {
    return validBit(m_bitIndex) && m_visible[m_bitIndex];
}

void ucBitsField::setBitVisible(bool visible) {
    if (!validBit(m_bitIndex)) return;
    BitBox* box = m_box[m_bitIndex];
    if (visible) {
        box->setBackground(toQColor(kFixed));
    } else {
        box->setBackground(toQColor(kHidden));
        box->setEnabled(false);
        // Clearing the text takes the bit out of ReadByte and out of the read-outs at their next
        // refresh. The visible branch above only sets the fixed background.
        box->setText(QString());
    }
    m_visible[m_bitIndex] = visible;
}

bool ucBitsField::BitEnable() const {
    return validBit(m_bitIndex) && m_box[m_bitIndex]->isEnabled();
}

void ucBitsField::setBitEnable(bool enable) {
    if (!validBit(m_bitIndex) || !m_visible[m_bitIndex]) return;
    BitBox* box = m_box[m_bitIndex];
    box->setEnabled(enable);
    box->setBackground(toQColor(enable ? kEditable : kFixed));
}

void ucBitsField::setBitRead(bool readOnly) {
    if (!validBit(m_bitIndex) || !m_visible[m_bitIndex]) return;
    BitBox* box = m_box[m_bitIndex];
    // Turning read-only off restores the look that the box's enabled state gives.
    if (readOnly)
        box->setBackground(toQColor(kReadOnly));
    else
        box->setBackground(toQColor(box->isEnabled() ? kEditable : kFixed));
}

bool ucBitsField::FSum_Visible() const {
    // isHidden rather than isVisible, so the answer follows setFSum_Visible even while the control
    // itself is not shown.
    return !m_lblFSum->isHidden();
}

void ucBitsField::setFSum_Visible(bool visible) {
    m_lblFSum->setVisible(visible);
    m_lblHex->setVisible(visible);
}

QString ucBitsField::shownValue() const {
    if (FSum_Visible()) return m_lblFSum->text() + QStringLiteral(", ") + m_lblHex->text();
    QStringList bits;
    for (int i = 7; i >= 0; --i)
        if (m_visible[i]) bits << m_box[i]->text();
    return bits.join(QLatin1Char(' '));
}

void ucBitsField::WriteByte(int value) {
    for (int i = 7; i >= 0; --i) {
        m_bitIndex = i;
        // Takes the weights off from bit 7 down. A hidden bit still takes its weight without
        // touching its box: 129 with bit 7 hidden leaves the bit 7 box as it was and shows 1 only
        // in bit 0. A negative value sets every visible box to 0.
        const int rest = value - (1 << i);
        if (rest >= 0) {
            if (m_visible[i]) m_box[i]->setText(QStringLiteral("1"));
            value = rest;
        } else if (m_visible[i]) {
            m_box[i]->setText(QStringLiteral("0"));
        }
    }
    refreshReadouts();
}

void ucBitsField::clickBox(int i) {
    BitBox* box = m_box[i];
    // Any text other than "1" becomes "1". BitIndex is set before ClickBit so that the handler can
    // read which bit changed.
    box->setText(box->text() == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
    m_bitIndex = i;
    refreshReadouts();
    emit ClickBit();
}

void ucBitsField::refreshReadouts() {
    const int value = ReadByte();
    m_lblFSum->setText(QString::number(value));
    // Uppercase hex with an h suffix: 44 shows as "44" and "2Ch".
    m_lblHex->setText(QString::number(value, 16).toUpper() + QLatin1Char('h'));
}

ucBitsFieldArray::ucBitsFieldArray(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

ucBitsField* ucBitsFieldArray::create(int index, QWidget* parent) {
    // Elements are held by QPointer, so a deleted one reads as absent and is created afresh,
    // replacing the stale entry.
    if (ucBitsField* existing = at(index)) return existing;
    auto* element = new ucBitsField(parent);
    element->setObjectName(QStringLiteral("%1_%2").arg(m_name).arg(index));
    connect(element, &ucBitsField::ClickBit, this, [this, index] { emit ClickBit(index); });
    m_elements.insert(index, element);
    return element;
}

ucBitsField* ucBitsFieldArray::at(int index) const {
    return m_elements.value(index).data();
}
