/*
 * Holds the pinout window: a menu bar with Zoom, Print and Close, and a client area sized from its
 * designed twips. The picture set by setPicture is painted unscaled below the menu bar. The zoom
 * commands measure the outer frame in twips, ask zoomedIn or zoomedOut for the next size, and
 * resize so that the frame matches it.
 */
#include "imCardPinout.h"

#include "command_gate.h"
#include "twips.h"
#include "window_print.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>

namespace service {

namespace {
// The inner area as designed, in twips.
constexpr QSize kClientSize{4950, 4935};
// Each zoom step adds or removes a fifth of the current outer width and height; 5500 twips is the
// smallest outer height that zooming out may leave.
constexpr double kStep = 0.2;
constexpr double kLowestHeight = 5500;
} // namespace

std::optional<QSizeF> zoomedIn(QSizeF outer, double screenHeight) {
    // Example: an outer size of 5000 by 6000 twips gives 6000 by 7200, accepted only when the
    // screen is more than 7200 twips high.
    const auto height = static_cast<float>(kStep * outer.height() + outer.height());
    if (!(height < screenHeight)) return std::nullopt;
    return QSizeF(static_cast<float>(kStep * outer.width() + outer.width()), height);
}

std::optional<QSizeF> zoomedOut(QSizeF outer) {
    // Example: 6000 by 7200 gives 4800 by 5760; from there the next height, 4608, is not above
    // 5500, so that step is refused.
    const double height = outer.height() - kStep * outer.height();
    if (!(height > kLowestHeight)) return std::nullopt;
    return QSizeF(static_cast<float>(outer.width() - kStep * outer.width()), static_cast<float>(height));
}

imCardPinout::imCardPinout(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Pinout"));
    QMenu* zoom = menuBar()->addMenu(QStringLiteral("&Zoom"));
    zoom->setObjectName(QStringLiteral("mnuZoom"));
    QAction* in = zoom->addAction(QStringLiteral("+"));
    in->setObjectName(QStringLiteral("mnuIncreise"));
    shell::onCommand(in, this, &imCardPinout::mnuIncreise_Click);
    QAction* out = zoom->addAction(QStringLiteral("_"));
    out->setObjectName(QStringLiteral("mnuDecreise"));
    shell::onCommand(out, this, &imCardPinout::mnuDecreise_Click);
    QAction* print = menuBar()->addAction(QStringLiteral("&Print"));
    print->setObjectName(QStringLiteral("mnuPrintPinout"));
    shell::onCommand(print, this, &imCardPinout::mnuPrintPinout_Click);
    QAction* close = menuBar()->addAction(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("mnuClosePinout"));
    shell::onCommand(close, this, &QWidget::close, shell::Command::Closes);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    // The menu bar's height is added so that the client area itself gets the designed size.
    resize(controls::twipsToPixels(kClientSize) + QSize(0, menuBar()->sizeHint().height()));
}

void imCardPinout::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void imCardPinout::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The picture is placed at the client's top-left so that it starts below the menu bar; the
    // earlier fill covers whatever the picture does not.
    if (!m_picture.isNull()) p.drawPixmap(centralWidget()->geometry().topLeft(), m_picture);
}

void imCardPinout::setOuterSize(QSizeF twips) {
    // The frame's extra size (title bar and borders) is subtracted, because resize sets the inner
    // size while the zoom steps work on the outer size.
    const QSize frame = frameGeometry().size() - size();
    const QSize outer(controls::twipsToPixels(static_cast<int>(std::lround(twips.width()))),
                      controls::twipsToPixels(static_cast<int>(std::lround(twips.height()))));
    resize(outer - frame);
}

void imCardPinout::mnuIncreise_Click() {
    // Without any screen there is no height to bound the step, so nothing happens.
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const double screenHeight = controls::pixelsToTwips(screen->geometry().height());
    const QSize outer = controls::pixelsToTwips(frameGeometry().size());
    if (const auto next = zoomedIn(QSizeF(outer), screenHeight)) setOuterSize(*next);
}

void imCardPinout::mnuDecreise_Click() {
    const QSize outer = controls::pixelsToTwips(frameGeometry().size());
    if (const auto next = zoomedOut(QSizeF(outer))) setOuterSize(*next);
}

shell::Op imCardPinout::mnuPrintPinout_Click() {
    co_await PrintWindowImage(this, QString::fromLatin1(kPinoutPrintError));
}

} // namespace service
