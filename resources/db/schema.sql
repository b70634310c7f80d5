-- Schema of the presets database "DBDefaults.MDB".
--
-- tblDefValues holds the factory presets, tblCustValues the customers' copies. Both share one row
-- layout: the descriptive fields NN, Name, NameSort and Vertical at ordinals 0 to 3, the register
-- columns at ordinals 4 to 37 (digitiser registers 01H to 17H, then transmitter registers 08h, 09h,
-- 0Ah and 32h to 39h), then Description and Mark. The program reads and writes register columns by
-- ordinal, so their order here is fixed. Names are compared without regard to case.

CREATE TABLE tblDefValues (
    NN          INTEGER NOT NULL,
    Name        TEXT    NOT NULL COLLATE NOCASE,
    NameSort    TEXT    COLLATE NOCASE,
    Vertical    INTEGER DEFAULT 0,
    "01"  INTEGER DEFAULT 0, "02"  INTEGER DEFAULT 0, "03"  INTEGER DEFAULT 0, "04"  INTEGER DEFAULT 0,
    "05"  INTEGER DEFAULT 0, "06"  INTEGER DEFAULT 0, "07"  INTEGER DEFAULT 0, "08"  INTEGER DEFAULT 0,
    "09"  INTEGER DEFAULT 0, "0AH" INTEGER DEFAULT 0, "0BH" INTEGER DEFAULT 0, "0CH" INTEGER DEFAULT 0,
    "0DH" INTEGER DEFAULT 0, "0EH" INTEGER DEFAULT 0, "0FH" INTEGER DEFAULT 0, "10H" INTEGER DEFAULT 0,
    "11H" INTEGER DEFAULT 0, "12H" INTEGER DEFAULT 0, "13H" INTEGER DEFAULT 0, "14H" INTEGER DEFAULT 0,
    "15H" INTEGER DEFAULT 0, "16H" INTEGER DEFAULT 0, "17H" INTEGER DEFAULT 0,
    "08T" INTEGER DEFAULT 0, "09T" INTEGER DEFAULT 0, "0AHT" INTEGER DEFAULT 0,
    "32H" INTEGER DEFAULT 0, "33H" INTEGER DEFAULT 0, "34H" INTEGER DEFAULT 0, "35H" INTEGER DEFAULT 0,
    "36H" INTEGER DEFAULT 0, "37H" INTEGER DEFAULT 0, "38H" INTEGER DEFAULT 0, "39H" INTEGER DEFAULT 0,
    Description TEXT,
    Mark        TEXT
);
CREATE INDEX tblDefValues_Name ON tblDefValues (Name);
CREATE UNIQUE INDEX tblDefValues_NN ON tblDefValues (NN);

CREATE TABLE tblCustValues (
    NN          INTEGER NOT NULL,
    Name        TEXT    NOT NULL COLLATE NOCASE,
    NameSort    TEXT    COLLATE NOCASE,
    Vertical    INTEGER DEFAULT 0,
    "01"  INTEGER DEFAULT 0, "02"  INTEGER DEFAULT 0, "03"  INTEGER DEFAULT 0, "04"  INTEGER DEFAULT 0,
    "05"  INTEGER DEFAULT 0, "06"  INTEGER DEFAULT 0, "07"  INTEGER DEFAULT 0, "08"  INTEGER DEFAULT 0,
    "09"  INTEGER DEFAULT 0, "0AH" INTEGER DEFAULT 0, "0BH" INTEGER DEFAULT 0, "0CH" INTEGER DEFAULT 0,
    "0DH" INTEGER DEFAULT 0, "0EH" INTEGER DEFAULT 0, "0FH" INTEGER DEFAULT 0, "10H" INTEGER DEFAULT 0,
    "11H" INTEGER DEFAULT 0, "12H" INTEGER DEFAULT 0, "13H" INTEGER DEFAULT 0, "14H" INTEGER DEFAULT 0,
    "15H" INTEGER DEFAULT 0, "16H" INTEGER DEFAULT 0, "17H" INTEGER DEFAULT 0,
    "08T" INTEGER DEFAULT 0, "09T" INTEGER DEFAULT 0, "0AHT" INTEGER DEFAULT 0,
    "32H" INTEGER DEFAULT 0, "33H" INTEGER DEFAULT 0, "34H" INTEGER DEFAULT 0, "35H" INTEGER DEFAULT 0,
    "36H" INTEGER DEFAULT 0, "37H" INTEGER DEFAULT 0, "38H" INTEGER DEFAULT 0, "39H" INTEGER DEFAULT 0,
    Description TEXT,
    Mark        TEXT
);
CREATE INDEX tblCustValues_Name ON tblCustValues (Name);
CREATE UNIQUE INDEX tblCustValues_NN ON tblCustValues (NN);

-- Refresh-rate groups (Val_V, 0 = a border without a group) and the vertical sync period borders,
-- read in stored order.
CREATE TABLE tblVValues (
    ID     INTEGER PRIMARY KEY,
    Val_V  INTEGER DEFAULT 0,
    Border INTEGER DEFAULT 0
);

-- Borders of the line counts (half the horizontal sync period count), read in stored order.
CREATE TABLE tblHValues (
    ID       INTEGER PRIMARY KEY,
    Border_H INTEGER DEFAULT 0
);

-- Resolution codes (vertical index x 16 + horizontal index) and the names of their resolutions.
CREATE TABLE tblCodesRez (
    CodeRez INTEGER NOT NULL,
    NameRez TEXT COLLATE NOCASE
);
CREATE INDEX tblCodesRez_CodeRez ON tblCodesRez (CodeRez);
CREATE INDEX tblCodesRez_NameRez ON tblCodesRez (NameRez);

-- The listed factory presets, for the presets list's grid.
CREATE VIEW tblDefValuesQ AS
    SELECT * FROM tblDefValues
    WHERE Mark IS NULL OR Mark = ''
    ORDER BY NameSort;

-- The factory presets as card-memory records: ordinals 2 to 31 are the 30 record bytes in record
-- order (digitiser 01H-13H and 15H, transmitter 08h, 09h, 0Ah, 32h-34h and 36h-39h), ordered by
-- refresh rate and, within a rate, by active line count (38h + 256 x 39h).
CREATE VIEW tblDefPresetsQ AS
    SELECT Name, Vertical,
           "01", "02", "03", "04", "05", "06", "07", "08", "09", "0AH",
           "0BH", "0CH", "0DH", "0EH", "0FH", "10H", "11H", "12H", "13H", "15H",
           "08T", "09T", "0AHT", "32H", "33H", "34H", "36H", "37H", "38H", "39H"
    FROM tblDefValues
    WHERE Mark IS NULL OR Mark = ''
    ORDER BY Vertical, "38H" + 256 * "39H";
