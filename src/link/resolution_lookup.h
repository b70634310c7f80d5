#pragma once

// The video mode a card receives, named from the sync period counts of its parameter block: the
// counts are placed between the border values of the database's resolution lists (read from
// tblVValues and tblHValues) to form the resolution code, and the code is looked up in tblCodesRez.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace presetsdb {
class Database;
}

namespace cardlink {

// Resolution code = vertical index x 16 + horizontal index. The vertical index counts the leading
// entries of vBorders not below vPeriodCount, the horizontal index the leading entries of hBorders
// not above hPeriodCount / 2 (rounded, halves to even); each stops at 17. Entries past a list's end,
// and entries that do not start with a number, count as 0.
int ResolutionCode(qint32 vPeriodCount, qint32 hPeriodCount, const QStringList& vBorders,
                   const QStringList& hBorders);

// The name of the resolution a parameter block reports (VPeriodCount from bytes 15-16, HPeriodCount
// from bytes 17-18, counted from 1), or the empty text when the block is shorter than 18 bytes, the
// code has no row, its name is empty or begins with ">", or no database is open. A database error
// also gives the empty text (and a warning in the log): the callers treat it as an unknown mode.
QString LookupResolutionName(const QByteArray& block, const QStringList& vBorders,
                             const QStringList& hBorders, const presetsdb::Database* db);

// tblCodesRez read at once, for a lookup that must not wait on the database: read while a card
// exchange runs, used once its reply is in. Nothing is read without a database; a database error
// reads nothing (and warns in the log), so that every lookup then gives the empty text.
class ResolutionNames {
public:
    ResolutionNames() = default;
    static ResolutionNames read(const presetsdb::Database* db);
    std::optional<QString> name(int code) const;

private:
    QHash<int, QString> m_names;
};

// As above, from names read before.
QString LookupResolutionName(const QByteArray& block, const QStringList& vBorders,
                             const QStringList& hBorders, const ResolutionNames& names);

} // namespace cardlink
