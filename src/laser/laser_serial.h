#pragma once

// The laser serial number, shown and edited in the box txtSerial of both laser driver editors: a
// code of up to five characters that the card keeps under selector 88.
//
// A window attaches one LaserSerial to its txtSerial once the box exists, giving it three hooks:
//
//     m_serial = new laser::LaserSerial(txtSerial, {
//         .setBusy = [this](bool busy) { /* disable (busy) or enable the window's card buttons and
//                                            File "&Load" / "&Read" */ },
//         .showStatus = [this](QString text) { /* the window's status display over txtSerial, for
//                                                 laser::kSerialStatusMs, as a task to await */ }});
//
// The box then starts at "HHHHH", passes typed letters and digits only (small letters as capitals)
// and takes no text longer than five characters or holding a character outside Latin-1. The window's
// opening read awaits readAtOpening() when a card is connected (after its settings), and its File
// "&Save Serial#" awaits save(). Both are steps of the window's operation (operation.h): the operation
// keeps the window, its box and this object in being, and ends at its next step when the window
// closed meanwhile.

#include "link_task.h"
#include "value_conversions.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace cardlink {
struct ReadReply;
}

namespace laser {

inline constexpr int kSerialLength = 5;
// The box's text before anything sets it.
inline constexpr char kSerialInitialText[] = "HHHHH";
// What the box shows after a save the card did not confirm.
inline constexpr char kSerialNotSaved[] = "00000";
// Status texts of Save Serial#, and how long the status stays (ms).
inline constexpr char kSerialStatusOk[] = "OK";
inline constexpr char kSerialStatusFailure[] = "Failure";
inline constexpr int kSerialStatusMs = 2000;

// Whether the box may hold this text: at most five characters, each of one byte (Latin-1).
bool serialTextAcceptable(const QString& text);

// Whether a read-back confirms that `written` was saved: the read brought the five characters of a
// serial number, they begin with the written ones, and after a shorter code the rest is only the
// card's fill (blanks, or zero bytes). Nothing written confirms nothing.
bool serialReadBackMatches(const QByteArray& written, const cardlink::ReadReply& readBack);

class LaserSerial : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(bool busy)> setBusy;
        std::function<cardlink::LinkTask<void>(QString text)> showStatus;
    };

    // Attaches to the box (and becomes its child): sets the initial text and installs the key filter
    // and the length rule.
    LaserSerial(QLineEdit* txtSerial, Hooks hooks);

    // The last non-empty text the length rule accepted (empty until the first one).
    QString LastSerialText() const { return m_lastSerialText; }

    // Reads the serial number into the box; a failed read empties it. False when the read failed.
    cardlink::LinkTask<bool> readAtOpening();

    // File "&Save Serial#": writes the box's text, one byte a character (an empty box sends the command
    // alone), reads it back and shows "OK" when the card returns it, else "00000" in the box and
    // "Failure". True when the save was confirmed. What the box still shows as it showed the card's
    // serial number goes back as the bytes the card gave (cardlink::ShownCardText), so that a control
    // byte shown as "?" is not written as one; what the card held after the shown text (behind a zero
    // byte) is not written.
    cardlink::LinkTask<bool> save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void txtSerial_Change();

    QLineEdit* m_box;
    // The box as the key filter knows it: compared by address only. Events still reach the filter while
    // the box is being destroyed (the focus leaving it), when it is no longer a QLineEdit and m_box must
    // not be read.
    const QObject* m_filtered;
    Hooks m_hooks;
    QString m_lastSerialText;
    // The serial number as the card last gave it or took it (up to a zero byte), and as the box showed
    // it; empty when the card's is not known (before the read, after a failed read or save).
    cardlink::ShownCardText m_cardText;
};

} // namespace laser
