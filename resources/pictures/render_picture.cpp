// trivelm-render-picture SVG OUT: draws an SVG drawing at the size it declares on a white ground
// and writes it in the format OUT's extension names (the pictures the program reads as bitmaps).

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: trivelm-render-picture SVG OUT\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || svg.defaultSize().isEmpty()) {
        std::fprintf(stderr, "trivelm-render-picture: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(svg.defaultSize(), QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        svg.render(&p);
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "trivelm-render-picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
