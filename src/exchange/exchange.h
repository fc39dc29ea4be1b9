#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

namespace kadrix {

// The exchange with the accounting system: goods deliveries come in as a dBase table, the
// shop's operations of a period go out as two dBase tables. Both are operations over values,
// testable without screens; the import and export screens and the command line call them.

// Who and when an import is recorded for: the staging lines carry them.
struct ImportContext
{
    QDate today;
    QTime now;
    int userId = 0;
    int kfil = 0;
};

// Processes a delivery table (columns kod, name, edizm, kol, cena, found by name in any letter
// case): empties the buffer table input.DB and fills it with the file's rows in file order,
// then empties the staging table insklad.db and adds one receipt line per buffer row (Ko 999,
// Koper 1, today, now, the user and branch). Quantities are read through their text as whole
// numbers, prices as numbers in the locale's notation (the C notation is accepted too).
//
// All in one transaction: a broken, truncated or foreign file, a missing column or a value
// that is not a whole number or a number raises Error naming the file and the row, and the
// buffer and staging tables stay as they were. Returns the lines added.
int ImportDelivery(const QString &dbfPath, const ImportContext &context);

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
// values as text in the locale's formats. Each file is written whole into a temporary file
// and renamed into place, the goods file first: on any failure the file being written keeps
// its previous contents. Raises Error naming a missing template file, or the file, row and
// column of a value that cannot be written (an empty number among them).
ExportResult ExportOperations(const QString &folder, const QDate &from, const QDate &to);

// Writes empty templates of both files with the columns the export fills (ANSI Cyrillic
// mark), for a shop whose accounting side has not supplied its own. Existing files are left
// alone; returns the files written.
QStringList CreateExportTemplates(const QString &folder);

} // namespace kadrix
