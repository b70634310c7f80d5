/*
 * Shared helpers for the test programs: finding the build and source trees, deciding which real
 * dialog boxes may run or are expected, pumping events, clicking through combo lists and menus,
 * building card bytes, and saving screenshots while checking that every visible control's text
 * fits. buildDir and sourceDir are worked out once per process, from the environment or else from
 * CMakeCache.txt, and end the process when neither gives a path. RealBoxes and ExpectedBoxes add
 * each living object to a static list on construction and drop it on destruction, so their static
 * queries see only objects still in scope.
 */
#include "test_support.h"

#include "command_gate.h"
#include "link_clock.h"
#include "window_hold.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace testsupport {

namespace {

// The build directory this test program was built in: the nearest folder above the program that holds
// CMake's cache.
QString buildDirAboveProgram() {
    QDir dir(QCoreApplication::applicationDirPath());
    // The program's own folder is checked first, then each parent; cdUp fails at the root, which
    // ends the loop with an empty string that buildDir treats as not found.
    do {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) return dir.absolutePath();
    } while (dir.cdUp());
    return {};
}

// The source tree that build directory was configured from, as its cache says.
QString sourceDirOfBuild(const QString& build) {
    QFile cache(QDir(build).filePath(QStringLiteral("CMakeCache.txt")));
    if (!cache.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    // Cache lines have the form KEY:TYPE=value, so everything after this key, with the line's
    // outer whitespace trimmed, is the source tree.
    const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    while (!cache.atEnd()) {
        const QByteArray line = cache.readLine().trimmed();
        if (line.startsWith(key)) return QString::fromLocal8Bit(line.mid(key.size()));
    }
    return {};
}

// A test program run by hand, outside its build directory and without ctest's environment, cannot
// find the files it needs: it says so and stops before any test runs on wrong paths.
[[noreturn]] void cannotFind(const char* what, const char* variable) {
    std::fprintf(stderr, "%s: cannot find the %s: set %s, or run the program from its build directory\n",
                 qPrintable(QCoreApplication::applicationFilePath()), what, variable);
    std::exit(2);
}

} // namespace

QString buildDir() {
    // A static local, so the lambda runs only on the first call; TRIVELM_BUILD_DIR wins over the
    // search, and failing both exits the process instead of returning an empty path.
    static const QString dir = [] {
        QString d = qEnvironmentVariable("TRIVELM_BUILD_DIR");
        if (d.isEmpty()) d = buildDirAboveProgram();
        if (d.isEmpty()) cannotFind("build directory", "TRIVELM_BUILD_DIR");
        return d;
    }();
    return dir;
}

QString sourceDir() {
    static const QString dir = [] {
        QString d = qEnvironmentVariable("TRIVELM_SOURCE_DIR");
        // Falls back on the cache in buildDir(), which may itself exit first when no build
        // directory is found.
        if (d.isEmpty()) d = sourceDirOfBuild(buildDir());
        if (d.isEmpty()) cannotFind("source tree", "TRIVELM_SOURCE_DIR");
        return d;
    }();
    return dir;
}

namespace {

// A function-local static, so the list exists before any RealBoxes is built, whatever the order of
// static initialisation; it holds pointers only and owns nothing.
QList<const RealBoxes*>& realBoxes() {
    static QList<const RealBoxes*> standing;
    return standing;
}

} // namespace

// Delegates with any set to false, so only the listed texts are allowed.
RealBoxes::RealBoxes(QStringList texts) : RealBoxes(std::move(texts), false) {}

RealBoxes::RealBoxes(QStringList texts, bool any) : m_texts(std::move(texts)), m_any(any) {
    realBoxes().append(this);
}

// Guaranteed copy elision builds this object directly in the caller's variable, so the pointer the
// constructor registers belongs to the object the caller holds.
RealBoxes RealBoxes::any() {
    return RealBoxes({}, true);
}

// removeOne drops only this entry; other living objects listing the same texts stay registered
// until their own scopes end.
RealBoxes::~RealBoxes() {
    realBoxes().removeOne(this);
}

// True when any living RealBoxes allows everything or lists exactly this text; the comparison is
// whole-string and case-sensitive.
bool RealBoxes::mayRun(const QString& text) {
    for (const RealBoxes* boxes : realBoxes())
        if (boxes->m_any || boxes->m_texts.contains(text)) return true;
    return false;
}

namespace {

QList<const ExpectedBoxes*>& expectedBoxes() {
    static QList<const ExpectedBoxes*> standing;
    return standing;
}

} // namespace

ExpectedBoxes::ExpectedBoxes(QStringList texts) : m_texts(std::move(texts)) {
    expectedBoxes().append(this);
}

ExpectedBoxes::~ExpectedBoxes() {
    expectedBoxes().removeOne(this);
}

// Unlike RealBoxes there is no allow-all form, so only a listed text counts.
bool ExpectedBoxes::expects(const QString& text) {
    for (const ExpectedBoxes* boxes : expectedBoxes())
        if (boxes->m_texts.contains(text)) return true;
    return false;
}

// Runs pending events, then delivers deleteLater requests that a bare processEvents call may leave
// queued, then runs events again for anything those deletions posted.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QWidget* openWindow(const QString& name, shell::WindowRegistry& registry) {
    return resultOf([&registry, name] { return registry.open(name); }).data();
}

// done() is tested before the clock, so a condition that already holds returns true even with
// timeoutMs 0; each pass handles events for at most 2 ms, so the last pass can overrun the timeout
// by about that much.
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
    // A missing entry fails before the popup opens, so nothing is left on screen.
    const int index = combo->findText(entry);
    if (index < 0) return false;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!pumpUntil([&] { return view->isVisible(); })) return false;
    // The index uses the combo's model column and the view's root, as the popup lists them, so
    // visualRect gives the row actually drawn.
    const QModelIndex item = view->model()->index(index, combo->modelColumn(), view->rootIndex());
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    // The list takes the press and the release; the release on an entry chooses it.
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // Success means the popup has closed, which is what a click that chose the entry does.
    return pumpUntil([&] { return !view->isVisible(); });
}

void chooseMenuItem(QWidget* window, const char* itemName) {
    // ASSERT_ macros return from this void function on failure, so a missing window, bar or item
    // stops the click there and names the item in the message.
    ASSERT_NE(window, nullptr) << itemName;
    auto* main = qobject_cast<QMainWindow*>(window);
    QMenuBar* bar = main != nullptr ? main->menuBar() : window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr) << itemName;
    auto* item = window->findChild<QAction*>(QString::fromLatin1(itemName));
    ASSERT_NE(item, nullptr) << itemName;
    // An item on the bar itself is clicked there, also where the bar's overflow menu lists it too.
    QMenu* menu = nullptr;
    // For an item that is not on the bar, the last QMenu among its associated objects is the one
    // that gets opened.
    if (!bar->actions().contains(item))
        for (QObject* o : item->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) menu = m;
    if (menu == nullptr) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
        return;
    }
    // Opens the menu by its title on the bar and waits for it to show before clicking the item
    // inside it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); })) << itemName;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// Each int keeps only its low eight bits through the char cast, so 0x1FF gives the byte FF.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

QByteArray digitiserRegisters() {
    return bytes({0x03, 0x69, 0xF7, 0x5D, 0x83, 0x08, 0x14, 0x20, 0x28, 0x0A, 0x19, 0x81, 0x83,
                  0x7F, 0x5A, 0x95, 0x7D, 0x20, 0x0A, 0x0B, 0xA4, 0xB9, 0xFE, 0x00, 0x12, 0x34});
}

// Values wrap through the char cast: counting(3, 254) gives FE FF 00.
QByteArray counting(int n, int from) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(static_cast<char>(from + i));
    return b;
}

// Positions count from 1 and must lie in 1..size: blockOf({{1, 0xAA}, {3, 0x55}}, 4) gives AA 00
// 55 00.
QByteArray blockOf(std::initializer_list<std::pair<int, int>> numbered, int size) {
    QByteArray b(size, '\0');
    for (auto [n, v] : numbered)
        b[n - 1] = static_cast<char>(v);
    return b;
}

void saveScreenshot(QWidget* window, const QString& fileName) {
    const QDir dir(buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    // Pending layout and paint events are handled first so that grab() sees the window as it is
    // now drawn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(dir.filePath(fileName)));
}

namespace {

// A button's text as it is drawn: "&&" shows one "&", a single "&" marks the shortcut and is not drawn.
QString drawnText(QString text) {
    // A placeholder byte keeps a doubled ampersand from being removed with the single ones: "Save
    // && &Quit" becomes "Save \x01 Quit", then "Save & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The rectangle a control gives its text, and the text; nothing for a control without text.
std::optional<std::pair<QRect, QString>> textPlace(QWidget* w) {
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Rich text is skipped because its markup is not the text that gets drawn.
        if (label->text().isEmpty() || Qt::mightBeRichText(label->text())) return std::nullopt;
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        return std::pair{room, label->text()};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return std::nullopt;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
        if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
        QRect room = style->subElementRect(contents, &option, button);
        // An icon moves the text's start right by its width plus 4, so a 16-pixel icon moves it 20
        // pixels.
        if (!button->icon().isNull()) room.setLeft(room.left() + button->iconSize().width() + 4);
        return std::pair{room, drawnText(button->text())};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Other echo modes draw substitute glyphs rather than the text, so they are not measured.
        if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal) return std::nullopt;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QMargins margins = edit->textMargins();
        // The box keeps two pixels clear on either side of its text.
        const QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(margins)
                               .adjusted(2, 0, -2, 0);
        return std::pair{room, edit->text()};
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->currentText().isEmpty()) return std::nullopt;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect room =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        return std::pair{room, combo->currentText()};
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty()) return std::nullopt;
        // A group box's whole rectangle serves as the place of its title.
        return std::pair{group->rect(), drawnText(group->title())};
    }
    return std::nullopt;
}

} // namespace

// Returns how many visible controls with text were checked; controls that belong to another
// top-level window are skipped.
int expectControlsReadable(QWidget* window, const QString& where) {
    int checked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window) continue;
        const auto place = textPlace(w);
        if (!place) continue;
        ++checked;
        const QString what = QStringLiteral("%1: %2 \"%3\" (%4)")
                                 .arg(where, QString::fromLatin1(w->metaObject()->className()),
                                      w->objectName(), place->second);
        // The place of its text lies wholly inside the window and each parent.
        const QRect room(w->mapTo(window, place->first.topLeft()), place->first.size());
        // Clipped against each ancestor's rectangle in window coordinates up to the window itself,
        // so any clipping leaves shown smaller than room.
        QRect shown = room;
        for (QWidget* parent = w->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
            shown &=
                QRect(parent == window ? QPoint(0, 0) : parent->mapTo(window, QPoint(0, 0)), parent->size());
            if (parent == window) break;
        }
        EXPECT_EQ(shown, room) << qPrintable(what) << " is cut off";
        // Its text fits its place.
        const QFontMetrics metrics = w->fontMetrics();
        // Several lines are measured by their widest line and by their count times the font's line
        // height.
        const QStringList lines = place->second.split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        const auto* label = qobject_cast<QLabel*>(w);
        // A word-wrapped label's lines depend on its width, so the height it needs at its current
        // width is checked instead.
        if (label && label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << qPrintable(what) << " is cut off";
        } else {
            EXPECT_LE(width, place->first.width()) << qPrintable(what) << " is wider than its place";
            // The height test allows the larger of the place and the widget, so a text rectangle
            // shorter than the font still passes inside a taller widget.
            EXPECT_LE(metrics.height() * static_cast<int>(lines.size()),
                      std::max(place->first.height(), w->height()))
                << qPrintable(what) << " is taller than its place";
        }
    }
    return checked;
}

void screenshotEveryTab(QWidget* window, QTabWidget* tabs, const QString& name) {
    const QDir dir(buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    for (int t = 0; t < tabs->count(); ++t) {
        // Each tab is made current and its events handled, so it lays out and paints before the
        // grab; files are named name_tab1.png onwards, and each tab must hold at least one checked
        // control.
        tabs->setCurrentIndex(t);
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("%1_tab%2.png").arg(name).arg(t + 1))));
        EXPECT_GT(expectControlsReadable(window, QStringLiteral("%1 tab %2").arg(name).arg(t + 1)), 0);
    }
}

} // namespace testsupport
