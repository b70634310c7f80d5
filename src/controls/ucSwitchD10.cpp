#include "ucSwitchD10.h"

#include "colors.h"
#include "twips.h"
#include "ucSwitchSH.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

namespace {

using controls::twipsToPixels;

constexpr QRect kPicDirPlace{0, 0, 195, 240};
constexpr QRect kPicSwitchPlace{200, 0, 1245, 345};
constexpr QPoint kBankPlace{60, 60}; // inside the body
constexpr int kBankHeight = 375;
constexpr int kSlots = 10;

// The marker, drawn on a 13 by 16 grid: "1" at the top, an arrow pointing down, "0" at the bottom.
QPixmap drawDirection(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(controls::toQColor(controls::syscolor::Window));
    QPainter p(&pixmap);
    p.scale(size.width() / 13.0, size.height() / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // "1"
    p.drawRect(QRectF(6, 0, 1, 5));
    p.drawRect(QRectF(5, 1, 1, 1));
    // arrow
    p.drawRect(QRectF(6, 6, 1, 3));
    p.drawPolygon(QPolygonF({QPointF(3.5, 8), QPointF(9.5, 8), QPointF(6.5, 11)}));
    // "0"
    p.drawRect(QRectF(5, 12, 3, 1));
    p.drawRect(QRectF(5, 15, 3, 1));
    p.drawRect(QRectF(5, 12, 1, 4));
    p.drawRect(QRectF(7, 12, 1, 4));
    return pixmap;
}

// The switch body in twips: ten dark slots the levers move in, numbered 1 to 10 underneath.
QPixmap drawBody(QSize size, double bankWidthTwips) {
    const QSizeF design(kPicSwitchPlace.width(), kPicSwitchPlace.height());
    QPixmap pixmap(size);
    pixmap.fill(QColor(0x20, 0x48, 0xA8));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / design.width(), size.height() / design.height());
    const double zone = bankWidthTwips / ucSwitchSH::LeverCount;
    QFont font = p.font();
    font.setPixelSize(105);
    p.setFont(font);
    for (int i = 0; i < kSlots; ++i) {
        const double left = kBankPlace.x() + i * zone - 15;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x10, 0x10, 0x10));
        p.drawRect(QRectF(left, kBankPlace.y() - 15, 110, 170));
        // Numbers narrowed a little, so that "9" and "10" keep apart.
        p.setPen(Qt::white);
        p.save();
        const double centre = left + 55;
        p.translate(centre, 0);
        p.scale(0.75, 1.0);
        p.drawText(QRectF(-100, 230, 200, 115), Qt::AlignHCenter | Qt::AlignTop, QString::number(i + 1));
        p.restore();
    }
    p.setPen(QPen(Qt::black, 15));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(7.5, 7.5), design - QSizeF(15, 15)));
    return pixmap;
}

} // namespace

ucSwitchD10::ucSwitchD10(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, controls::toQColor(controls::syscolor::Window));
    setPalette(pal);

    m_picDir = new QLabel(this);
    m_picDir->setObjectName(QStringLiteral("picDir"));
    m_picDir->setGeometry(twipsToPixels(kPicDirPlace));
    m_picDir->setPixmap(drawDirection(m_picDir->size()));
    m_picDir->setAccessibleName(QStringLiteral("Switch Direction")); // no caption stands beside it

    m_picSwitch = new QLabel(this);
    m_picSwitch->setObjectName(QStringLiteral("picSwitch"));
    m_picSwitch->setGeometry(twipsToPixels(kPicSwitchPlace));

    // Twelve equal zones over 10.5 slot widths put ten levers on the ten slots.
    const double bankWidth = kPicSwitchPlace.width() / 10.5 * ucSwitchSH::LeverCount;
    m_bank = new ucSwitchSH(m_picSwitch);
    m_bank->setObjectName(QStringLiteral("ucSwitchSH1"));
    // Over the body the bank draws only its levers, so the slots and numbers show through.
    m_bank->setAutoFillBackground(false);
    m_bank->setGeometry(twipsToPixels(
        QRect(kBankPlace.x(), kBankPlace.y(), static_cast<int>(std::lround(bankWidth)), kBankHeight)));
    m_picSwitch->setPixmap(drawBody(m_picSwitch->size(), bankWidth));
    nameByPositions();

    setFixedSize(twipsToPixels(
        QSize(kPicDirPlace.width() + kPicSwitchPlace.width() + 10, kPicSwitchPlace.height() + 10)));
}

void ucSwitchD10::SetValue(int Index, bool State) {
    m_bank->SetSwitch(Index, State);
    nameByPositions();
}

// "Switch: 1 up, 2 down, ..." for the ten levers over the numbered slots.
void ucSwitchD10::nameByPositions() {
    QStringList positions;
    for (int i = 0; i < kSlots; ++i)
        positions << QStringLiteral("%1 %2").arg(i + 1).arg(m_bank->isUp(i) ? QStringLiteral("up")
                                                                            : QStringLiteral("down"));
    const QString name = QStringLiteral("Switch: ") + positions.join(QStringLiteral(", "));
    if (m_picSwitch->accessibleName() != name) m_picSwitch->setAccessibleName(name);
}

void ucSwitchD10::mousePressEvent(QMouseEvent* event) {
    m_arming.press(*event);
}

void ucSwitchD10::mouseReleaseEvent(QMouseEvent* event) {
    if (m_arming.release(*event, *this)) emit Click();
}
