#pragma once

#include "operation.h"
#include "operation_runner.h"
#include "window_registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

class QComboBox;
class QTabWidget;

namespace testsupport {

// Names each case of a parameterised test by its own name field, spaces made underscores:
// INSTANTIATE_TEST_SUITE_P(Every, Suite, ::testing::ValuesIn(kCases), testsupport::CaseName{}).
struct CaseName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    }
};

// The build directory (where the program and the files shipped beside it live): TRIVELM_BUILD_DIR, or
// else the build directory above the test program.
QString buildDir();
// The source tree's root: TRIVELM_SOURCE_DIR, or else the one the build directory was configured from.
// A test program that can find neither says so and exits.
QString sourceDir();

// Message, input, file and printer boxes that nothing answered ahead run for real only where the test
// says it meets them, to answer them as the user does: every other such box fails the test at once,
// naming it, and takes its safe answer instead of waiting for an answer that never comes (the test
// programs' main sees to it). While one stands, the boxes it names may run.
class RealBoxes {
public:
    // The boxes that show one of these texts (a message, a prompt, a file box's caption; the printer
    // box shows none).
    explicit RealBoxes(QStringList texts);
    // Every box: the test answers whatever comes.
    static RealBoxes any();
    ~RealBoxes();
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

    // Whether a box showing that text may run for real now.
    static bool mayRun(const QString& text);

private:
    RealBoxes(QStringList texts, bool any);
    QStringList m_texts;
    bool m_any = false;
};

// Message, input, file and printer boxes that nothing answered ahead and that the test expects to meet
// without answering them: while one stands, a box showing one of its texts takes its safe answer (OK or
// Cancel, Cancel, no file), is recorded for the test to check (dialogs::shown) and fails nothing. Any
// other box still fails the test (see RealBoxes).
class ExpectedBoxes {
public:
    explicit ExpectedBoxes(QStringList texts);
    ~ExpectedBoxes();
    ExpectedBoxes(const ExpectedBoxes&) = delete;
    ExpectedBoxes& operator=(const ExpectedBoxes&) = delete;

    // Whether a box showing that text is expected now.
    static bool expects(const QString& text);

private:
    QStringList m_texts;
};

namespace detail {
template <typename T, typename Make> shell::Op keepResult(std::optional<T>* result, Make make) {
    *result = co_await make();
}
template <typename Make> shell::Op awaitEnd(Make make) {
    co_await make();
}
} // namespace detail

// Runs card work that an operation awaits (make answers its coroutine, or a card call, pause or box as
// an operation awaits it) as an operation of window's and answers its result: for the tests that call
// such work themselves.
template <typename Make> auto resultOf(QWidget* window, Make make) {
    using T = decltype(make().await_resume());
    if constexpr (std::is_void_v<T>) {
        runOperation(window, [make] { return detail::awaitEnd(make); });
    } else {
        std::optional<T> result;
        runOperation(window, [&result, make] { return detail::keepResult<T>(&result, make); });
        if (!result) ADD_FAILURE() << "the operation ended before the work it awaited (its window closed)";
        return std::move(result).value();
    }
}

// The same as an operation of a hidden window of its own: for the tests that have no window.
template <typename Make> auto resultOf(Make make) {
    QWidget window;
    return resultOf(&window, std::move(make));
}

// Opens the window of that name as an operation of the test's own awaits it (its opening runs), and
// answers it; none when it did not open.
QWidget* openWindow(const QString& name, shell::WindowRegistry& registry = shell::windowRegistry());

// Processes events until done() holds; false when timeoutMs passed first.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);

// Processes the pending events, deferred deletions included (deferred closes and deletions run).
void settle();

// Opens the combo's list and clicks the entry with that text, as a user picks it with the mouse.
// False when the list has no such entry or did not open.
bool chooseFromList(QComboBox* combo, const QString& entry);

// Opens the menu of the window's menu bar that holds the item named `itemName` and clicks the item, as
// the user does with the mouse. An item that stands on the bar itself is clicked there.
void chooseMenuItem(QWidget* window, const char* itemName);

// A byte string from byte values.
QByteArray bytes(std::initializer_list<int> values);
// A digitiser's registers 00H-19H with something in every register, including the bits no row of its
// editor carries.
QByteArray digitiserRegisters();
// n bytes counting up from `from` (as registers from `from` on that hold their own addresses).
QByteArray counting(int n, int from);
// A block of `size` zero bytes (a card parameter block's 26 unless said) with byte n, counted from 1,
// set to v for each {n, v}.
QByteArray blockOf(std::initializer_list<std::pair<int, int>> numbered, int size = 26);

// Saves a picture of `window`, once pending events are handled, as <build>/screenshots/<fileName>.
void saveScreenshot(QWidget* window, const QString& fileName);

// What a user sees of the window's controls: every shown label, button, check box, text box, combo
// box and group box lies wholly inside the window and inside each of its parents, and its text fits
// the place the control gives it (one failure per control that does not, naming `where`). The number
// of controls checked.
int expectControlsReadable(QWidget* window, const QString& where);

// Saves a picture of `window` with each page of `tabs` shown in turn, as
// <build>/screenshots/<name>_tab<page from 1>.png, and checks on each page that its controls are
// readable (expectControlsReadable).
void screenshotEveryTab(QWidget* window, QTabWidget* tabs, const QString& name);

} // namespace testsupport
