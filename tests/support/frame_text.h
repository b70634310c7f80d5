#pragma once

// Card frames in a test's messages, written as the card's documentation writes them: the command's
// letters, then each further byte in hex ("5USB", "RDEE 60 fe"), not as gtest's byte lists.

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cctype>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace testsupport {

// One frame as text. Its command is its first four letters, eight for the monitor's "CMDR..."
// commands; a frame that does not begin with letters or digits is all hex.
inline std::string frameText(const QByteArray& frame) {
    const int letters = frame.startsWith("CMDR") ? 8 : 4;
    int command = 0;
    while (command < letters && command < frame.size() &&
           std::isalnum(static_cast<unsigned char>(frame[command])))
        ++command;
    if (command < letters && command < frame.size()) command = 0;
    std::string text = frame.left(command).toStdString();
    for (qsizetype i = command; i < frame.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += QByteArray(1, frame[i]).toHex().toStdString();
    }
    return text;
}

// Frames compared as their bytes and printed as text by gtest: { 5USB, RDEE 60 fe }.
class Frames {
public:
    Frames() = default;
    Frames(QList<QByteArray> frames) : m_frames(std::move(frames)) {}
    Frames(std::initializer_list<QByteArray> frames) : m_frames(frames) {}
    // Frames given by their commands alone ("5USB", "PARR"), as the program's fixture lists them.
    static Frames ofCommands(const QStringList& commands) {
        Frames frames;
        for (const QString& command : commands)
            frames.m_frames << command.toLatin1();
        return frames;
    }

    const QList<QByteArray>& list() const { return m_frames; }
    bool operator==(const Frames&) const = default;

    friend void PrintTo(const Frames& frames, std::ostream* out) { *out << frames.text(", ", "{ ", " }"); }
    // One frame a line, for a message of its own.
    std::string lines() const { return text("\n", "", ""); }

private:
    std::string text(const char* between, const char* open, const char* close) const {
        std::string all = open;
        for (qsizetype i = 0; i < m_frames.size(); ++i)
            all += (i > 0 ? between : "") + frameText(m_frames[i]);
        return all + close;
    }

    QList<QByteArray> m_frames;
};

} // namespace testsupport
