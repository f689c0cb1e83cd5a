-- The suite's database: an empty samples.mdb with its four tables, the log of the VI links, the
-- highest rowids freed and the waiting lines stored.
-- Columns keep their historical names and order; readers look them up by exact name.
-- Dates and times are TEXT in ISO 8601 local time, "YYYY-MM-DD HH:MM:SS" (fractions of a second
-- appended when present). GUIDs are TEXT in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
-- Texts compare without regard to letter case: user names and record IDs are looked up that way,
-- and records already stored rely on it.

CREATE TABLE Samples (
    Description           TEXT COLLATE NOCASE,
    "Average Viscosity"   REAL,
    "Average Datum"       REAL,
    Timestamp             TEXT,
    Valid                 INTEGER,
    Tray                  TEXT COLLATE NOCASE,
    Cup                   INTEGER,
    Bulb                  INTEGER,
    "Known Viscosity"     REAL,
    Technician            TEXT COLLATE NOCASE,
    "Instrument Type"     TEXT COLLATE NOCASE,
    Instrument            TEXT COLLATE NOCASE,
    "Average Temperature" REAL,
    Density               REAL,
    Pressure              REAL,
    "Constant 1"          REAL,
    "Constant 2"          REAL,
    "Constant 3"          REAL,
    "Constant 4"          REAL,
    "Constant 5"          REAL,
    "Constant 6"          REAL,
    "Constant 7"          REAL,
    "Constant 8"          REAL,
    "Constant 9"          REAL,
    "Constant 10"         REAL,
    "Datum 1"             REAL,
    "Datum 2"             REAL,
    "Datum 3"             REAL,
    "Datum 4"             REAL,
    "Datum 5"             REAL,
    "Datum 6"             REAL,
    "Datum 7"             REAL,
    "Datum 8"             REAL,
    "Datum 9"             REAL,
    "Datum 10"            REAL,
    "Datum 11"            REAL,
    "Datum 12"            REAL,
    "Datum 13"            REAL,
    "Datum 14"            REAL,
    "Datum 15"            REAL,
    "Datum 16"            REAL,
    "Datum 17"            REAL,
    "Datum 18"            REAL,
    "Datum 19"            REAL,
    "Datum 20"            REAL,
    s_GUID                TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    "VI Match Time"       TEXT,
    "VI Low GUID"         TEXT COLLATE NOCASE,
    "Tray Position"       INTEGER,
    "Constant 11"         REAL,
    "Constant 12"         REAL,
    "Constant 13"         REAL,
    "Constant 14"         REAL,
    "Constant 15"         REAL,
    "Constant 16"         REAL,
    "Constant 17"         REAL,
    "Constant 18"         REAL,
    "Constant 19"         REAL,
    "Constant 20"         REAL,
    "Spare String 1"      TEXT COLLATE NOCASE,
    "Spare String 2"      TEXT COLLATE NOCASE
);

-- The sample filters select a time range, often of one instrument, in time order.
CREATE INDEX IF NOT EXISTS SamplesByTimestamp ON Samples (Timestamp);
CREATE INDEX IF NOT EXISTS SamplesByInstrument ON Samples (Instrument, Timestamp);
-- The VI reports and exports find the pairs of a window every 30 s: by the low row's pairing time,
-- then the high row by its link to the low row.
CREATE INDEX IF NOT EXISTS SamplesByVIMatchTime ON Samples ("VI Match Time");
CREATE INDEX IF NOT EXISTS SamplesByVILowGuid ON Samples ("VI Low GUID");

-- Each row whose "VI Low GUID" came to name another row (a high row the VI matching linked to its
-- low row, or a row stored linked), in the order the links were made. A moving VI window reads the
-- links made since its last pass: neither the match time (a clock set back) nor the rowid (the
-- matching changes rows stored long before) tells which pairs are new. Whoever writes the file, the
-- triggers keep the log; Seq never goes back, not even when the last entries are deleted.
CREATE TABLE IF NOT EXISTS "VI Links" (
    Seq    INTEGER PRIMARY KEY AUTOINCREMENT,
    s_GUID TEXT COLLATE NOCASE
);
CREATE TRIGGER IF NOT EXISTS "VI Link Stored" AFTER INSERT ON Samples
WHEN NEW."VI Low GUID" <> NEW.s_GUID COLLATE NOCASE
BEGIN
    INSERT INTO "VI Links" (s_GUID) VALUES (NEW.s_GUID);
END;
CREATE TRIGGER IF NOT EXISTS "VI Link Made" AFTER UPDATE OF "VI Low GUID" ON Samples
WHEN NEW."VI Low GUID" <> NEW.s_GUID COLLATE NOCASE
    AND NEW."VI Low GUID" IS NOT OLD."VI Low GUID" COLLATE NOCASE
BEGIN
    INSERT INTO "VI Links" (s_GUID) VALUES (NEW.s_GUID);
END;
-- The entries of a row go with it (deleted, or archived out of the file): the log holds only rows
-- the file has.
CREATE INDEX IF NOT EXISTS "VI Links By Row" ON "VI Links" (s_GUID);
CREATE TRIGGER IF NOT EXISTS "VI Link Gone" AFTER DELETE ON Samples
BEGIN
    DELETE FROM "VI Links" WHERE s_GUID = OLD.s_GUID;
END;

-- The moving windows of the reports and exports follow the rows stored since their last pass by
-- rowid. Samples and Errors have no AUTOINCREMENT key, so SQLite would give a row the rowid of a row
-- deleted from the top of the table, below a window's mark, where no window would read it. Each table
-- keeps here the highest rowid a deletion freed, and a row stored with a rowid not above it is moved
-- above every rowid given before: rowids never go back. (An AUTOINCREMENT key would be a column of
-- its own, which every reader of the tables would see.) Updates keep a row's rowid.
CREATE TABLE IF NOT EXISTS "Freed Rowids" (
    Name    TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    Highest INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS "Sample Rowid Freed" AFTER DELETE ON Samples
WHEN OLD.rowid > coalesce((SELECT Highest FROM "Freed Rowids" WHERE Name = 'Samples'), 0)
BEGIN
    INSERT OR REPLACE INTO "Freed Rowids" (Name, Highest) VALUES ('Samples', OLD.rowid);
END;
CREATE TRIGGER IF NOT EXISTS "Sample Rowid Kept New" AFTER INSERT ON Samples
WHEN NEW.rowid <= (SELECT Highest FROM "Freed Rowids" WHERE Name = 'Samples')
BEGIN
    UPDATE Samples SET rowid = max((SELECT Highest FROM "Freed Rowids" WHERE Name = 'Samples'),
                                   (SELECT max(rowid) FROM Samples)) + 1
    WHERE rowid = NEW.rowid;
END;

-- The lines of the files of rows waiting beside the database (samples.mdb.waiting) whose rows the
-- database stored, each by its number, written in the transaction that stores the row: a row stored
-- just before the program died, before its line was marked stored in the file, is known stored at the
-- next start and not stored again (a row deleted since stays deleted). File names the file by its
-- suffix; the lines of a file are dropped here once no line of it waits.
CREATE TABLE IF NOT EXISTS "Waiting Lines Stored" (
    Line INTEGER PRIMARY KEY,
    File TEXT NOT NULL
);

CREATE TABLE Errors (
    Timestamp      TEXT DEFAULT (datetime('now', 'localtime')),
    Reason         TEXT COLLATE NOCASE,
    Level          INTEGER,
    Tray           INTEGER,
    Sample         INTEGER,
    InstrumentType TEXT COLLATE NOCASE,
    Instrument     TEXT COLLATE NOCASE,
    SampleID       TEXT COLLATE NOCASE,
    Technician     TEXT COLLATE NOCASE,
    Bulb           INTEGER,
    TubeID         TEXT COLLATE NOCASE
);
-- Equal rows are looked for by their time (a record kept beside the database and stored at the
-- start, an archived row put back): the time narrows a search of the whole table to a few rows.
CREATE INDEX IF NOT EXISTS ErrorsByTimestamp ON Errors (Timestamp);

CREATE TRIGGER IF NOT EXISTS "Error Rowid Freed" AFTER DELETE ON Errors
WHEN OLD.rowid > coalesce((SELECT Highest FROM "Freed Rowids" WHERE Name = 'Errors'), 0)
BEGIN
    INSERT OR REPLACE INTO "Freed Rowids" (Name, Highest) VALUES ('Errors', OLD.rowid);
END;
CREATE TRIGGER IF NOT EXISTS "Error Rowid Kept New" AFTER INSERT ON Errors
WHEN NEW.rowid <= (SELECT Highest FROM "Freed Rowids" WHERE Name = 'Errors')
BEGIN
    UPDATE Errors SET rowid = max((SELECT Highest FROM "Freed Rowids" WHERE Name = 'Errors'),
                                  (SELECT max(rowid) FROM Errors)) + 1
    WHERE rowid = NEW.rowid;
END;

CREATE TABLE State (
    ID    TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    Type  TEXT COLLATE NOCASE,
    State TEXT COLLATE NOCASE
);

CREATE TABLE Users (
    Name     TEXT COLLATE NOCASE,
    Password TEXT,
    Level    INTEGER
);
