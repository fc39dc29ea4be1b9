#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

namespace kadrix {

// The exchange with the accounting system: goods deliveries come in as a dBase table, the
// shop's operations of a period go out as two dBase tables. Both are operations over values,
// testable without screens; the import and export screens and the command line call them.

// Who and when an import is recorded for: the staging lines carry them. The lines belong to
// the session given (their Sessionid): a workstation's own session key, or StagedFor() the
// operator when the command line imports for an operator to confirm later.
struct ImportContext
{
    QDate today;
    QTime now;
    int userId = 0;
    int kfil = 0;
    int session = 0;
};

// The session key of lines the command line stages for the operator userId: no workstation's
// own, and offered to that operator's inflow screen.
inline int StagedFor(int userId)
{
    return -userId;
}

// The limits of a delivery line's values: a quantity is a whole number from 0 to MaxImportKol,
// a price a finite number from 0 to MaxImportCena.
constexpr int MaxImportKol = 1000000;
constexpr double MaxImportCena = 1e9;

struct ImportResult
{
    int lines = 0;
    // One line per row whose name or unit was shortened to its column, and the warnings
    // (a code page that does not match the text), for the screen, the command and the journal.
    QStringList notes;
};

// Processes a delivery table (columns kod, name, edizm, kol, cena, found by name in any letter
// case): empties the session's rows of the buffer table input.DB (and those waiting for its
// operator) and fills them with the file's rows in file order, then empties those staging
// lines in insklad.db likewise and adds one
// receipt line per buffer row (Ko 999, Koper 1, today, now, the user and branch). Quantities
// are whole numbers, prices numbers in the locale's notation (the C notation is accepted too).
// The settings are read once; the rows go through one prepared statement.
//
// Refused whole: a broken, truncated or foreign file, a missing column, a code longer than
// the card's 10 characters (cutting it could make one card of two goods), a quantity that is
// not a whole number from 0 to MaxImportKol, a price that is not a finite number from 0 to
// MaxImportCena. Error names the file and the row (and the code); the buffer and staging
// tables stay as they were. Other sessions' rows are never touched. Names longer than 50 and
// units longer than 10 characters are shortened and listed in the notes, and in the journal.
ImportResult ImportDelivery(const QString &dbfPath, const ImportContext &context);

// The lines staged for this session or handed to its operator by the command line, which the
// inflow screen would show (the import screen offers them before importing again).
int StagedDeliveryLines(int session, int userId);
// Makes the lines handed to the operator by the command line this session's own, so that the
// inflow screen shows and confirms them.
void TakeStagedDelivery(int session, int userId);

// The delivery table the processing reads: input1C in the zefodbase folder (any letter
// case). Raises Error naming the folder when there is none.
QString DeliveryFile();

// The three queries of the export, as their text stands (parameters :d1 and :d2, the first
// and last day of the period). The date of the joined sale and order queries is the history
// row's and the order's own.
QStringList ExportMovementsSql(); // Query1: movements other than receipts and sales
QStringList ExportSalesSql();     // Query2: sales with their client and payment
QStringList ExportOrdersSql();    // Query3: photo orders with their client

struct ExportResult
{
    int movements = 0; // rows of tovar1c.DBF that are movements
    int sales = 0;     // rows of tovar1c.DBF that are sales
    int orders = 0;    // rows of foto1c.dbf
};

// The export files in a folder: "tovar1c.DBF" and "foto1c.dbf", matched in any letter case.
QString ExportGoodsFile(const QString &folder);
QString ExportPhotoFile(const QString &folder);

// Writes the period's operations into tovar1c.DBF (movements of kinds 2, 4 and 5, then the
// sales) and foto1c.dbf (the photo orders) in the folder, replacing their contents; the
// columns are the files' own (the accounting side's templates), filled by position with the
// values as text in the locale's formats. The two files are one unit: both are written whole
// into temporary files, then put in place together (DbfFile::writeTogether), keeping each
// file's permissions and owner and writing a symlinked template through its link; on any
// failure both keep their previous contents. Raises Error, before anything is written, naming
// a missing template file, the columns a template lacks, or a template the writer cannot
// write faithfully (Visual FoxPro); and naming the file, row and column of a value that
// cannot be written (an empty number, a value that does not fit its column: nothing is cut).
ExportResult ExportOperations(const QString &folder, const QDate &from, const QDate &to);

// Writes empty templates of both files with the columns the export fills (ANSI Cyrillic
// mark), for a shop whose accounting side has not supplied its own. Existing files are left
// alone; returns the files written.
QStringList CreateExportTemplates(const QString &folder);

} // namespace kadrix
