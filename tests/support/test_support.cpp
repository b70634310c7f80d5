#include "test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>

namespace testsupport {

QString buildDir() {
    const QString dir = qEnvironmentVariable("TRIVELM_BUILD_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString sourceDir() {
    return qEnvironmentVariable("TRIVELM_SOURCE_DIR", QDir::currentPath());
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

} // namespace testsupport
