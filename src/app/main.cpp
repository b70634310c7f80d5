#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Trivelm");
    QCoreApplication::setApplicationName("Trivelm");
    QMainWindow window;
    window.setWindowTitle("Trivelm");
    window.setCentralWidget(new QLabel("Trivelm service tool"));
    window.show();
    return app.exec();
}
