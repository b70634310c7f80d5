/*
 * Builds the gray-bar stripe: a frameless window whose label impicT keeps its designed height and
 * is widened to the window's width on each resize. setScaledContents stretches the loaded pixmap
 * over the whole label.
 */
#include "frmTestG.h"

#include "twips.h"

#include <QLabel>
#include <QPixmap>

namespace shell {

namespace {
constexpr int kClientWidth = 4935;
constexpr int kClientHeight = 900;
constexpr int kPictureWidth = 2775;
constexpr int kPictureHeight = 1215;
} // namespace

frmTestG::frmTestG(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Form1"));
    resize(controls::twipsToPixels(QSize(kClientWidth, kClientHeight)));
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("impicT"));
    m_picture->setScaledContents(true);
    m_picture->setAccessibleName(QStringLiteral("Gray Bars")); // the picture it shows
    m_picture->setGeometry(controls::twipsToPixels(QRect(0, 0, kPictureWidth, kPictureHeight)));
}

void frmTestG::loadPicture(const QString& path) {
    m_picture->setPixmap(QPixmap(path));
}

void frmTestG::resizeEvent(QResizeEvent* event) {
    // The base handler runs first; afterwards only the label's width follows the new window width.
    QWidget::resizeEvent(event);
    m_picture->resize(width(), m_picture->height());
}

} // namespace shell
