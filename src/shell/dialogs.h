#pragma once

// Message boxes, input boxes and file dialogs go through these wrappers. A test answers them ahead
// of time (answerNext...), so that no test ever waits on a modal window; every dialog asked for is
// also recorded, with what it showed, for tests to check. Once the program is ending (ExitRequested)
// none is shown or recorded any more: each takes its safe answer (OK or Cancel, Cancel, no file).
//
// Every box opens over the program: over the window it is shown for (parent) while that window is open
// and on show, otherwise over the main window. A window that closes while its box runs leaves the box
// where it is.
//
// Each box is awaited by an operation (operation.h): it is shown, modal, without a loop of its own, its
// input let through the operation's hold, and the operation goes on once it is answered.

#include "run.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace shell {

// The main window, over which a box opens whose own window is closed, hidden or not given. The main
// window names itself as it is made.
void setMainWindow(QWidget* window);
QWidget* mainWindow();
// The window a box for parent opens over (see above); none while no window of the program is on show.
QWidget* boxOwner(QWidget* parent);

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Question, Warning, Critical };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// A message box. An empty title gives the application's default title. Awaited by an operation.
cardlink::Awaited<MsgAnswer> showMessage(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                                         const QString& title = {}, MsgIcon icon = MsgIcon::None,
                                         QWidget* parent = nullptr);

// The message box of a card exchange's loss path, awaited inside the exchange (it resumes whatever has
// become of the operation that made it). It is shown even when the loss has set the program ending: the
// message that says why the program ends is the one box shown after that.
cardlink::LinkTask<void> showLinkLossMessage(QString text, QPointer<QWidget> parent);

enum class InputEcho { Normal, Masked };

// An input box. Nothing when the user cancels. Awaited by an operation.
cardlink::Awaited<std::optional<QString>> showInput(const QString& prompt, const QString& title,
                                                    const QString& defaultText = {},
                                                    InputEcho echo = InputEcho::Normal, QWidget* parent = nullptr);

// File dialogs. The empty text when the user cancels. The save dialog does not ask whether to replace
// a file that exists: its caller asks. Awaited by an operation.
cardlink::Awaited<QString> showOpenFile(const QString& caption, const QString& initialPath, const QString& filter = {},
                                        QWidget* parent = nullptr);
cardlink::Awaited<QString> showSaveFile(const QString& caption, const QString& initialPath, const QString& filter = {},
                                        QWidget* parent = nullptr);

// The printer dialog over parent: false for Cancel; otherwise the printer is set up as chosen. It is not
// recorded among the dialogs shown. Awaited by an operation.
cardlink::Awaited<bool> showPrinterDialog(QPrinter& printer, QWidget* parent = nullptr);

// Runs a window of the program's own as a modal window (the register dialog) for an operation and
// answers the dialog's result. Its own commands start while it is up, each an operation over the one
// that waits for it; the dialog is not deleted.
cardlink::Awaited<int> runModal(QDialog& dialog);

// The test side.
namespace dialogs {

enum class Kind { Message, Input, OpenFile, SaveFile, Printer };

// One dialog as it was asked for.
struct Shown {
    Kind kind;
    QString text; // message text, input prompt or dialog caption
    QString title;
    MsgButtons buttons = MsgButtons::Ok;
    InputEcho echo = InputEcho::Normal;
};

// Queues the answer of the next dialog of that kind; it is then not shown at all.
void answerNextMessage(MsgAnswer answer);
void answerNextInput(std::optional<QString> answer);
void answerNextFile(const QString& path);
// The next printer dialog prints to this PDF file; nothing answers Cancel.
void answerNextPrinter(std::optional<QString> pdfPath);

// Unattended: a dialog without a queued answer is not shown either; it takes the safe answer
// (OK or Cancel for a message box, Cancel for an input box or a file dialog).
void setUnattended(bool unattended);
// Asked before a dialog without a queued answer runs for real (the printer dialog's text is empty):
// a dialog it refuses is not shown and takes the safe answer, as an unattended one does. A test
// program sets it once; without it every such dialog runs.
void setRealDialogCheck(std::function<bool(const Shown&)> check);

// Every dialog asked for since the last clear, oldest first.
QList<Shown> shown();
QStringList shownMessages(); // the texts of the message boxes only
// Forgets the record and every queued answer.
void clear();

} // namespace dialogs

} // namespace shell
