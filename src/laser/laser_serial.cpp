#include "laser_serial.h"

#include "device_link.h"
#include "module_state.h"
#include "value_conversions.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace laser {

namespace {

constexpr int kBackspace = 8;
constexpr int kDeleteChar = 127;

// The character code a key press stands for: a letter held with Ctrl is its control character
// (Ctrl+V is 22), as the platform reports it; nothing for a key that types no character.
std::optional<int> typedCode(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.size() != 1) return std::nullopt;
    const int c = text.at(0).unicode();
    const bool control = event.modifiers().testFlag(Qt::ControlModifier);
    if (control && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return c & 0x1F;
    return c;
}

enum class KeyVerdict { Pass, Capital, Discard };

KeyVerdict filterSerialKey(int c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return KeyVerdict::Pass;
    if (c >= 'a' && c <= 'z') return KeyVerdict::Capital;
    if (c == kBackspace || c == kDeleteChar) return KeyVerdict::Pass;
    return KeyVerdict::Discard;
}

// The serial number in a read's data, with the text the box shows of it. A text box holds no NUL: the
// serial ends at the first one, as a blank card's does at once, and what follows it is neither shown nor
// written back.
cardlink::ShownCardText serialFromReply(const QByteArray& data) {
    QByteArray serial = data.left(kSerialLength);
    const qsizetype nul = serial.indexOf('\0');
    if (nul >= 0) serial.truncate(nul);
    return {serial, cardlink::shownCardText(serial)};
}

// What the card gives in the unused places of a code shorter than five characters: a blank, or the
// zero byte its memory holds where nothing was written.
bool isSerialFill(char c) {
    return c == ' ' || c == '\0';
}

} // namespace

bool serialTextAcceptable(const QString& text) {
    if (text.size() > kSerialLength) return false;
    for (QChar c : text)
        if (c.unicode() > 0xFF) return false;
    return true;
}

bool serialReadBackMatches(const QByteArray& written, const cardlink::ReadReply& readBack) {
    if (written.isEmpty() || !readBack.holds(kSerialLength)) return false;
    const QByteArray code = written.left(kSerialLength);
    const QByteArray back = readBack.data.left(kSerialLength);
    if (!back.startsWith(code)) return false;
    // A card that kept the tail of its old code behind a shorter one does not confirm it.
    return std::all_of(back.cbegin() + code.size(), back.cend(), isSerialFill);
}

LaserSerial::LaserSerial(QLineEdit* txtSerial, Hooks hooks)
    : QObject(txtSerial), m_box(txtSerial), m_filtered(txtSerial), m_hooks(std::move(hooks)) {
    // The box's first text is no change the user made.
    txtSerial->setText(QString::fromLatin1(kSerialInitialText));
    txtSerial->installEventFilter(this);
    connect(txtSerial, &QLineEdit::textChanged, this, &LaserSerial::txtSerial_Change);
}

bool LaserSerial::eventFilter(QObject* watched, QEvent* event) {
    // txtSerial_KeyPress: only letters and digits are typed, small letters as capitals.
    if (watched == m_filtered && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Tab types nothing: it moves the focus on.
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) return false;
        const std::optional<int> c = typedCode(key);
        if (!c) return false; // cursor keys and the like
        switch (filterSerialKey(*c)) {
        case KeyVerdict::Pass:
            return false;
        case KeyVerdict::Capital:
            m_box->insert(QString(QChar(*c - 32)));
            return true;
        case KeyVerdict::Discard:
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LaserSerial::txtSerial_Change() {
    const QString text = m_box->text();
    if (text.isEmpty()) return;
    if (!serialTextAcceptable(text)) {
        // Back to the last accepted text; that change comes through here again and is accepted.
        m_box->setText(m_lastSerialText);
        return;
    }
    m_lastSerialText = text;
}

cardlink::LinkTask<bool> LaserSerial::readAtOpening() {
    const cardlink::ReadReply reply =
        co_await cardlink::deviceLink().ReadRegisters(cardlink::selector::LaserSerial, kSerialLength);
    m_cardText = reply.ok() ? serialFromReply(reply.data) : cardlink::ShownCardText{};
    m_box->setText(m_cardText.shown);
    co_return reply.ok();
}

cardlink::LinkTask<bool> LaserSerial::save() {
    if (m_hooks.setBusy) m_hooks.setBusy(true);
    // The length rule lets only one-byte characters into the box.
    const QString text = m_box->text();
    const QByteArray written = m_cardText.bytesFor(text);
    cardlink::DeviceLink& link = cardlink::deviceLink();
    co_await link.WriteEEBlock(cardlink::selector::LaserSerial, written);
    const cardlink::ReadReply readBack =
        co_await link.ReadRegisters(cardlink::selector::LaserSerial, kSerialLength);
    const bool saved = serialReadBackMatches(written, readBack);
    // The box keeps the text the card now holds; after a failure what the card holds is not known.
    m_cardText = saved ? cardlink::ShownCardText{written, text} : cardlink::ShownCardText{};
    m_box->setText(saved ? text : QString::fromLatin1(kSerialNotSaved));
    if (m_hooks.showStatus)
        co_await m_hooks.showStatus(QString::fromLatin1(saved ? kSerialStatusOk : kSerialStatusFailure));
    if (m_hooks.setBusy) m_hooks.setBusy(false);
    co_return saved;
}

} // namespace laser
