#include "test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

QString buildDir() {
    const QString dir = qEnvironmentVariable("TRIVELM_BUILD_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString sourceDir() {
    return qEnvironmentVariable("TRIVELM_SOURCE_DIR", QDir::currentPath());
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

bool chooseFromList(QComboBox* combo, const QString& entry) {
    const int index = combo->findText(entry);
    if (index < 0) return false;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!pumpUntil([&] { return view->isVisible(); })) return false;
    const QModelIndex item = view->model()->index(index, combo->modelColumn(), view->rootIndex());
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    // The list takes the press and the release; the release on an entry chooses it.
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    return pumpUntil([&] { return !view->isVisible(); });
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

QByteArray blockOf(std::initializer_list<std::pair<int, int>> numbered, int size) {
    QByteArray b(size, '\0');
    for (auto [n, v] : numbered)
        b[n - 1] = static_cast<char>(v);
    return b;
}

void saveScreenshot(QWidget* window, const QString& fileName) {
    const QDir dir(buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(dir.filePath(fileName)));
}

void screenshotEveryTab(QWidget* window, QTabWidget* tabs, const QString& name) {
    const QDir dir(buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("%1_tab%2.png").arg(name).arg(t + 1))));
    }
}

} // namespace testsupport
