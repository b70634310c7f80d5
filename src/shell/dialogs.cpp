#include "dialogs.h"

#include "link_clock.h"
#include "module_state.h"
#include "operation.h"
#include "run.h"
#include "window_hold.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QWindow>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QQueue>
#include <QScopeGuard>
#include <QSpacerItem>

#include <algorithm>
#include <memory>

namespace shell {

namespace {

struct Script {
    QQueue<MsgAnswer> messages;
    QQueue<std::optional<QString>> inputs;
    QQueue<QString> files;
    QQueue<std::optional<QString>> printers;
    bool unattended = false;
    std::function<bool(const dialogs::Shown&)> realDialogCheck;
    QList<dialogs::Shown> shown;
};

Script& script() {
    static Script s;
    return s;
}

// Whether a dialog that nothing answered ahead runs for real.
bool runsForReal(const dialogs::Shown& dialog) {
    const Script& s = script();
    return !s.unattended && (!s.realDialogCheck || s.realDialogCheck(dialog));
}

QString titleOrDefault(const QString& title) {
    return title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
}

QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::None:
        break;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

MsgAnswer safeAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok:
        break;
    case MsgButtons::OkCancel:
        return MsgAnswer::Cancel;
    case MsgButtons::YesNo:
        return MsgAnswer::No;
    case MsgButtons::YesNoCancel:
        return MsgAnswer::Cancel;
    }
    return MsgAnswer::Ok;
}

QPointer<QWidget>& namedMainWindow() {
    static QPointer<QWidget> window;
    return window;
}

bool onShow(const QWidget* window) {
    return window != nullptr && isOpen(window) && window->isVisible();
}

// Once the program is ending (its main window closed, Exit chosen, or the link lost for good after
// saying so), nothing more is shown: a handler still on its way out takes the safe answer.
bool programEnding() {
    return cardlink::state().ExitRequested;
}

// The width a window manager's frame needs to show a title whole: the title, in the bold face frames
// commonly use, with a margin on either side, beside the frame's buttons (a window menu or icon, minimise,
// maximise and close), each about as wide as the title bar is high.
int titleBarWidth(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    constexpr int kFrameButtons = 4;
    return metrics.horizontalAdvance(title) + 2 * metrics.height() + kFrameButtons * (metrics.height() + 8);
}

// A box sized to a short text alone would have its title cut by the frame ("T..."). A message box sets
// its own fixed size from its layout's, so the width goes into the layout as an empty row.
void keepTitleWhole(QDialog* box) {
    const int width = titleBarWidth(box->windowTitle());
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (qobject_cast<QMessageBox*>(box) != nullptr && grid != nullptr) {
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0), grid->rowCount(), 0, 1,
                      grid->columnCount());
    } else {
        box->setMinimumWidth(width);
    }
}

// An input box has a fixed border, as a message box has: it keeps the size it opens with, so that a
// window manager offers no resizing or maximising. Its layout would let its width grow and would set
// its limits again each time it lays the box out; the width the title needs stays.
void fixBorder(QDialog* box) {
    if (qobject_cast<QInputDialog*>(box) == nullptr) return;
    const int titleWidth = box->minimumWidth();
    box->adjustSize();
    if (QLayout* layout = box->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    box->setFixedSize(std::max(box->width(), titleWidth), box->height());
}

} // namespace

void setMainWindow(QWidget* window) {
    namedMainWindow() = window;
}

QWidget* mainWindow() {
    return namedMainWindow().data();
}

QWidget* boxOwner(QWidget* parent) {
    // A box over a window that is gone would open where that window was, or at the screen's corner
    // when it never showed.
    if (parent != nullptr && onShow(parent->window())) return parent;
    if (onShow(mainWindow())) return mainWindow();
    return nullptr;
}

namespace {

// A message box as the program shows it, not yet shown.
QMessageBox* makeMessageBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon,
                            QWidget* parent) {
    auto* box = new QMessageBox(qtIcon(icon), title, text, QMessageBox::NoButton, boxOwner(parent));
    // Texts often carry names from the database, the card or a file: shown as written, never as markup.
    box->setTextFormat(Qt::PlainText);
    switch (buttons) {
    case MsgButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    return box;
}

// The answer of a message box that returned result.
MsgAnswer messageAnswer(int result, MsgButtons buttons) {
    switch (result) {
    case QMessageBox::Ok:
        return MsgAnswer::Ok;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    default:
        break;
    }
    // Closed without a button: the box's escape answer.
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : safeAnswer(buttons);
}

// The answer a message box takes without being shown (answered ahead, unattended, refused), if any.
std::optional<MsgAnswer> messageAnsweredWithoutShowing(const QString& text, MsgButtons buttons,
                                                       const QString& shownTitle) {
    Script& s = script();
    s.shown.append({dialogs::Kind::Message, text, shownTitle, buttons});
    if (!s.messages.isEmpty()) return s.messages.dequeue();
    if (!runsForReal(s.shown.last())) return safeAnswer(buttons);
    return std::nullopt;
}

// Whether receiver is the box, lies in it or is a window of its own (a list it drops down), or the
// platform's window of one of these. A list that a name field's completion drops down is a window
// without a parent that hands its focus to that field.
bool partOfBox(const QObject* receiver, const QWidget* box) {
    const QWidget* widget = nullptr;
    if (receiver->isWidgetType()) {
        widget = static_cast<const QWidget*>(receiver);
    } else if (receiver->isWindowType()) {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        const auto found = std::find_if(windows.cbegin(), windows.cend(),
                                        [receiver](const QWidget* w) { return static_cast<const QObject*>(w->windowHandle()) == receiver; });
        if (found != windows.cend()) widget = *found;
    }
    for (; widget != nullptr; widget = widget->parentWidget() ? widget->parentWidget() : widget->focusProxy())
        if (widget == box) return true;
    return false;
}

// A box shown for an operation that awaits its answer: modal as one run with exec() is, its input let
// through the operation's hold, and the operation's step instead of a loop of its own.
class BoxAnswer {
public:
    BoxAnswer(QDialog* box, bool fitTitle) : m_box(box), m_fitTitle(fitTitle) {}
    BoxAnswer(const BoxAnswer&) = delete;
    BoxAnswer& operator=(const BoxAnswer&) = delete;
    ~BoxAnswer() {
        QObject::disconnect(m_finished);
        if (m_shown) cardlink::stopLettingInputThrough();
        if (m_step != 0 && m_run) m_run->stepGone(m_step);
    }

    bool await_ready() const { return m_box.isNull(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
        m_run = cardlink::Run::current();
        if (m_run == nullptr) qFatal("A box was awaited by code outside every run.");
        m_step = m_run->suspend();
        QDialog* box = m_box.data();
        m_finished = QObject::connect(box, &QDialog::finished, box, [this, awaiting](int result) {
            QObject::disconnect(m_finished);
            m_result = result;
            // A command of the box's own may still run over the operation (its dialog's Read).
            Operation::whenOnTop(m_run, [run = m_run, awaiting, step = m_step] {
                if (run) run->resumeLater(awaiting, step);
            });
        });
        if (m_fitTitle) {
            keepTitleWhole(box);
            fixBorder(box);
        }
        // Held as a widget: a dialog being deleted (its children's last events come through here) is one
        // no more.
        cardlink::letInputThrough([guarded = QPointer<QWidget>(box)](const QObject* receiver) {
            return guarded && partOfBox(receiver, guarded.data());
        });
        m_shown = true;
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
    int await_resume() {
        m_step = 0;
        return m_result;
    }

private:
    QPointer<QDialog> m_box;
    bool m_fitTitle;
    QPointer<cardlink::Run> m_run;
    quint64 m_step = 0;
    int m_result = QDialog::Rejected;
    bool m_shown = false;
    QMetaObject::Connection m_finished;
};

// Shows a box for an operation and answers its result once it is closed; the box is deleted then (or
// with its window, should that go first). A box of the program's own keeps its title whole; the
// toolkit's file dialogs are shown as they come.
cardlink::LinkTask<int> awaitBox(QDialog* created, bool fitTitle = true) {
    // Deleted however the wait ends: answered, or gone with the run that waited (Exit ends the main
    // loop's work where it stands).
    const auto remove = qScopeGuard([box = QPointer<QDialog>(created)] { delete box.data(); });
    co_return co_await BoxAnswer(created, fitTitle);
}

cardlink::LinkTask<int> modalSteps(QDialog* dialog) {
    co_return co_await BoxAnswer(dialog, false);
}

cardlink::LinkTask<MsgAnswer> messageSteps(QString text, MsgButtons buttons, QString title, MsgIcon icon,
                                           QPointer<QWidget> parent) {
    if (programEnding()) co_return safeAnswer(buttons);
    const QString shownTitle = titleOrDefault(title);
    if (const std::optional<MsgAnswer> answer = messageAnsweredWithoutShowing(text, buttons, shownTitle))
        co_return *answer;
    const int result = co_await awaitBox(makeMessageBox(text, buttons, shownTitle, icon, parent));
    co_return messageAnswer(result, buttons);
}

} // namespace

cardlink::Awaited<MsgAnswer> showMessage(const QString& text, MsgButtons buttons, const QString& title,
                                         MsgIcon icon, QWidget* parent) {
    return cardlink::Awaited(messageSteps(text, buttons, title, icon, parent));
}


cardlink::LinkTask<void> showLinkLossMessage(QString text, QPointer<QWidget> parent) {
    const QString shownTitle = titleOrDefault({});
    if (messageAnsweredWithoutShowing(text, MsgButtons::Ok, shownTitle)) co_return;
    co_await awaitBox(makeMessageBox(text, MsgButtons::Ok, shownTitle, MsgIcon::None, parent));
}

namespace {

// Whether an input box is answered without being shown (answered ahead, unattended, refused, the
// program ending), and with what.
std::optional<std::optional<QString>> inputAnsweredWithoutShowing(const QString& prompt, const QString& shownTitle,
                                                                  InputEcho echo) {
    Script& s = script();
    if (programEnding()) return std::optional<QString>();
    s.shown.append({dialogs::Kind::Input, prompt, shownTitle, MsgButtons::OkCancel, echo});
    if (!s.inputs.isEmpty()) return s.inputs.dequeue();
    if (!runsForReal(s.shown.last())) return std::optional<QString>();
    return std::nullopt;
}

// An input box as the program shows it, not yet shown, and the text it takes as it is accepted (taken
// before the box goes).
QInputDialog* makeInputBox(const QString& prompt, const QString& shownTitle, const QString& defaultText,
                           InputEcho echo, QWidget* parent, const std::shared_ptr<QString>& typed) {
    auto* dialog = new QInputDialog(boxOwner(parent));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(shownTitle);
    // The prompt is shown as written: its label is the text box's buddy, which would take a single
    // "&" for a shortcut mark ("(&H00 - &H3E)").
    dialog->setLabelText(QString(prompt).replace(QLatin1Char('&'), QLatin1String("&&")));
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog->setTextValue(defaultText);
    dialog->setTextEchoMode(echo == InputEcho::Masked ? QLineEdit::Password : QLineEdit::Normal);
    QObject::connect(dialog, &QInputDialog::textValueSelected, [typed](const QString& t) { *typed = t; });
    return dialog;
}

cardlink::LinkTask<std::optional<QString>> inputSteps(QString prompt, QString title, QString defaultText,
                                                      InputEcho echo, QPointer<QWidget> parent) {
    const QString shownTitle = titleOrDefault(title);
    if (auto answer = inputAnsweredWithoutShowing(prompt, shownTitle, echo)) co_return *answer;
    const auto typed = std::make_shared<QString>();
    if (co_await awaitBox(makeInputBox(prompt, shownTitle, defaultText, echo, parent, typed)) != QDialog::Accepted)
        co_return std::nullopt;
    co_return *typed;
}

// Whether the printer box is answered without being shown, and with what (the printer is set up for a
// PDF file answered ahead).
std::optional<bool> printerAnsweredWithoutShowing(QPrinter& printer) {
    Script& s = script();
    if (programEnding()) return false;
    if (!s.printers.isEmpty()) {
        const std::optional<QString> pdf = s.printers.dequeue();
        if (!pdf) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*pdf);
        return true;
    }
    if (!runsForReal({dialogs::Kind::Printer, {}, {}})) return false;
    return std::nullopt;
}

cardlink::LinkTask<bool> printerSteps(QPrinter* printer, QPointer<QWidget> parent) {
    if (const std::optional<bool> answer = printerAnsweredWithoutShowing(*printer)) co_return *answer;
    co_return co_await awaitBox(new QPrintDialog(printer, boxOwner(parent))) == QDialog::Accepted;
}

// Whether a file dialog is answered without being shown, and with what (the empty text: none chosen).
std::optional<QString> fileAnsweredWithoutShowing(dialogs::Kind kind, const QString& caption) {
    Script& s = script();
    if (programEnding()) return QString();
    s.shown.append({kind, caption, caption});
    if (!s.files.isEmpty()) return s.files.dequeue();
    if (!runsForReal(s.shown.last())) return QString();
    return std::nullopt;
}

cardlink::LinkTask<QString> fileSteps(dialogs::Kind kind, QString caption, QString initialPath, QString filter,
                                      QPointer<QWidget> parent) {
    if (const std::optional<QString> answer = fileAnsweredWithoutShowing(kind, caption)) co_return *answer;
    auto* dialog = new QFileDialog(boxOwner(parent), caption, initialPath, filter);
    if (kind == dialogs::Kind::OpenFile) {
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // The caller asks its own question before it replaces a file.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    const auto chosen = std::make_shared<QString>();
    QObject::connect(dialog, &QFileDialog::fileSelected, [chosen](const QString& file) { *chosen = file; });
    if (co_await awaitBox(dialog, false) != QDialog::Accepted) co_return QString();
    co_return *chosen;
}

} // namespace

cardlink::Awaited<std::optional<QString>> showInput(const QString& prompt, const QString& title,
                                                    const QString& defaultText, InputEcho echo, QWidget* parent) {
    return cardlink::Awaited(inputSteps(prompt, title, defaultText, echo, parent));
}

cardlink::Awaited<int> runModal(QDialog& dialog) {
    return cardlink::Awaited(modalSteps(&dialog));
}

cardlink::Awaited<bool> showPrinterDialog(QPrinter& printer, QWidget* parent) {
    return cardlink::Awaited(printerSteps(&printer, parent));
}

cardlink::Awaited<QString> showOpenFile(const QString& caption, const QString& initialPath, const QString& filter,
                                        QWidget* parent) {
    return cardlink::Awaited(fileSteps(dialogs::Kind::OpenFile, caption, initialPath, filter, parent));
}

cardlink::Awaited<QString> showSaveFile(const QString& caption, const QString& initialPath, const QString& filter,
                                        QWidget* parent) {
    return cardlink::Awaited(fileSteps(dialogs::Kind::SaveFile, caption, initialPath, filter, parent));
}

namespace dialogs {

void answerNextMessage(MsgAnswer answer) {
    script().messages.enqueue(answer);
}
void answerNextInput(std::optional<QString> answer) {
    script().inputs.enqueue(std::move(answer));
}
void answerNextFile(const QString& path) {
    script().files.enqueue(path);
}
void answerNextPrinter(std::optional<QString> pdfPath) {
    script().printers.enqueue(std::move(pdfPath));
}
void setUnattended(bool unattended) {
    script().unattended = unattended;
}
void setRealDialogCheck(std::function<bool(const Shown&)> check) {
    script().realDialogCheck = std::move(check);
}

QList<Shown> shown() {
    return script().shown;
}

QStringList shownMessages() {
    QStringList texts;
    for (const Shown& d : script().shown)
        if (d.kind == Kind::Message) texts << d.text;
    return texts;
}

void clear() {
    Script& s = script();
    s.messages.clear();
    s.inputs.clear();
    s.files.clear();
    s.printers.clear();
    s.shown.clear();
}

} // namespace dialogs

} // namespace shell
