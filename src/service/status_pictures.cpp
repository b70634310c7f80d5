/*
 * Finds and loads the picture files shown by the status and pinout windows, and draws the two
 * pictures the status window carries built in. The folder is a function-local static:
 * setPictureFolder overwrites it and pictureFolder reads it, so a change applies to every later
 * picturePath call. loadPicture turns a path into a pixmap. It rasterises SVG drawings itself onto
 * white and leaves every other format to QPixmap.
 */
#include "status_pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace service {

namespace {
QString& folderSetting() {
    // Empty until setPictureFolder sets it; an empty value stands for the program's own folder.
    static QString folder;
    return folder;
}

const QColor kBoard(0x1f, 0x6b, 0x3a);
const QColor kBoardEdge(0x0f, 0x3d, 0x20);
const QColor kMetal(0xb8, 0xbc, 0xc4);
const QColor kFibreTx(0xf0, 0x8a, 0x24);
const QColor kFibreRx(0x2a, 0x7f, 0xd4);
} // namespace

QString pictureFolder() {
    // Any empty setting, including one set back to empty, falls back to the application's folder.
    return folderSetting().isEmpty() ? QCoreApplication::applicationDirPath() : folderSetting();
}

void setPictureFolder(const QString& folder) {
    folderSetting() = folder;
}

QString picturePath(const char* fileName) {
    return QDir(pictureFolder()).filePath(QString::fromLatin1(fileName));
}

QPixmap loadPicture(const QString& path) {
    // A missing path or a directory gives a null pixmap before any decoder runs.
    if (!QFileInfo(path).isFile()) return {};
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer svg(path);
        // An SVG that fails to parse, or that declares no size, returns null rather than an empty
        // pixmap.
        if (!svg.isValid() || svg.defaultSize().isEmpty()) return {};
        QPixmap pixmap(svg.defaultSize());
        // The background is filled white first, so transparent parts of the drawing do not show
        // undefined pixel content.
        pixmap.fill(Qt::white);
        QPainter p(&pixmap);
        svg.render(&p);
        return pixmap;
    }
    // QPixmap handles every other format and is null when the file cannot be decoded.
    return QPixmap(path);
}

QPixmap builtInCardPicture(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape is placed as a fraction of the width and height, so the drawing scales to
    // whatever size is asked for.
    const double w = size.width();
    const double h = size.height();
    // The board, its edge connector on the left and the two fibre connectors on the right.
    p.setPen(QPen(kBoardEdge, 2));
    p.setBrush(kBoard);
    p.drawRoundedRect(QRectF(w * 0.12, h * 0.12, w * 0.70, h * 0.70), 4, 4);
    p.setBrush(kMetal);
    p.drawRect(QRectF(w * 0.04, h * 0.28, w * 0.10, h * 0.38));
    p.setBrush(kFibreTx);
    p.drawRect(QRectF(w * 0.80, h * 0.22, w * 0.12, h * 0.16));
    p.setBrush(kFibreRx);
    p.drawRect(QRectF(w * 0.80, h * 0.52, w * 0.12, h * 0.16));
    QFont font = p.font();
    // Text height is a ninth of the picture's height, never below 8 pixels; a 90-pixel-high
    // picture gets 10-pixel text.
    font.setPixelSize(qMax(8, size.height() / 9));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(w * 0.15, h * 0.15, w * 0.62, h * 0.64), Qt::AlignCenter,
               QStringLiteral("Trivelm\n2 fibres"));
    p.setPen(Qt::black);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRectF(0, h * 0.83, w, h * 0.17), Qt::AlignCenter, QStringLiteral("click for the pinout"));
    return pixmap;
}

QPixmap builtInLegend(QSize size) {
    QPixmap pixmap(size);
    // A pale yellow background with a one-pixel border; adjusted(0, 0, -1, -1) keeps the right and
    // bottom edges of the border inside the pixmap.
    pixmap.fill(QColor(0xff, 0xff, 0xe1));
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    QFont font = p.font();
    // Text height is an eighth of the picture's height, at least 8 pixels, and the text wraps
    // inside an 8 by 6 pixel margin.
    font.setPixelSize(qMax(8, size.height() / 8));
    p.setFont(font);
    p.drawText(
        pixmap.rect().adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        QStringLiteral("DIP switch\nLever up: on (1)\nLever down: off (0)\nLevers 1 to 10, left to right"));
    return pixmap;
}

} // namespace service
