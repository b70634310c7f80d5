#pragma once

// The bit-field editor: one register byte, or one bit field of it, as eight bit boxes (bit 7
// leftmost) with a decimal and a hexadecimal read-out. The host chooses per bit whether it takes
// part (BitVisible), whether the user may toggle it (BitEnable) and whether it is marked read-only
// (BitRead); it writes the value with WriteByte and hears the user's clicks through ClickBit.
// The control never interprets the value.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class BitBox;
class QLabel;

class ucBitsField : public QWidget {
    Q_OBJECT
public:
    explicit ucBitsField(QWidget* parent = nullptr);

    // The byte the boxes show: the sum of 2^i over the boxes i that show "1".
    int ReadByte() const;

    // Act on the bit selected by BitIndex. A BitIndex outside 0 to 7 selects no box: reads give
    // false and writes change nothing.
    bool BitVisible() const;
    void setBitVisible(bool visible);
    bool BitEnable() const;
    void setBitEnable(bool enable);
    void setBitRead(bool readOnly);

    int BitIndex() const { return m_bitIndex; }
    void setBitIndex(int index) { m_bitIndex = index; }

    bool FSum_Visible() const;
    void setFSum_Visible(bool visible);

    // What the row shows of its byte, as a screen reader reads it: the read-outs ("32, 20h"), or where
    // they are hidden the bits that take part, bit 7 first ("1 0").
    QString shownValue() const;

    // Shows value in the visible boxes (hidden bits still take their weight from it) and refreshes the
    // read-outs. Raises no event; leaves BitIndex at 0.
    void WriteByte(int value);

signals:
    // The user toggled a box; BitIndex holds its bit and the read-outs are up to date.
    void ClickBit();

private:
    static bool validBit(int i) { return i >= 0 && i < 8; }
    void clickBox(int i);
    void refreshReadouts();

    std::array<BitBox*, 8> m_box{};
    std::array<bool, 8> m_visible{};
    QLabel* m_lblFSum = nullptr;
    QLabel* m_lblHex = nullptr;
    int m_bitIndex = 0;
};

// A control array of bit-field editors: element k is named "<name>_k", and a click on any element
// reaches ClickBit with the element's index.
class ucBitsFieldArray : public QObject {
    Q_OBJECT
public:
    explicit ucBitsFieldArray(const QString& name, QObject* parent = nullptr);

    // Creates element index in parent (or returns it if it exists already).
    ucBitsField* create(int index, QWidget* parent);
    // The element, or nullptr when it does not exist.
    ucBitsField* at(int index) const;
    ucBitsField* operator[](int index) const { return at(index); }
    bool contains(int index) const { return at(index) != nullptr; }
    QString name() const { return m_name; }

signals:
    void ClickBit(int Index);

private:
    QString m_name;
    QHash<int, QPointer<ucBitsField>> m_elements;
};
