#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace kadrix {

// Settings of the installation, kept in an INI file: the standard per-user place
// (~/.config/Kadrix/kadrix.ini), or the file given with --settings.
//
//   [database]  path=...           the `foto` database file (default: the user's data folder)
//               url=postgresql://HOST[:PORT]/NAME?user=USER
//                                  or a server database instead (no password here: libpq
//                                  reads it from ~/.pgpass or PGPASSFILE)
//               tablePassword=...  kept for a server store; the embedded SQLite store has none
//   [exchange]  fotodbase=...      folder of the accounting system's exchange files
//               zefodbase=...      (the same folder under its second name)
//   [locale]    name=ru_RU         dates and numbers; default: the system's locale, ru_RU
//                                  where the system has none (C, POSIX)
//   [backup]    folder=...         the daily copies of the database; default: a folder
//                                  "backups" beside the database
//               daily=7            the copies kept: the newest of each of the last 7 days,
//               weekly=4           4 weeks and 12 months (Backup::Rotation)
//               monthly=12
//   [export]    csvSeparator=;     the separator of the CSV saved from a report (one
//                                  character; default: a comma)
//   [print]     receipt=80mm       the paper of the sales receipt and the photo order ticket:
//                                  80mm (a receipt printer's roll, the default) or A5
//               offer=true         after a sale, its payment and a photo order is stored, ask
//                                  whether to print its receipt or ticket (false: never ask;
//                                  they print from the workspace's grid menus)
//
// A value set for this run only (--database, tests) overrides the file without writing to it.
class Settings
{
public:
    // Use this INI file from now on (empty: the standard place).
    static void useFile(const QString &path);
    static QString file();

    // The store to use: the file path or the server's URL (see ServerAddress). A store set
    // for this run comes first, then url=, then path=.
    static QString databasePath();
    // A file path or a server URL; persisted, it is written as path= or url= and the other
    // key is removed.
    static void setDatabasePath(const QString &path, bool persist = false);

    static QString fotodbase();
    static QString zefodbase();
    static void setExchangeFolders(const QString &fotodbase, const QString &zefodbase,
                                   bool persist = false);

    static QString tablePassword();

    static QString backupFolder();
    // The same for the given database (a file or a server's address) instead of the configured one.
    static QString backupFolder(const QString &database);
    static void setBackupFolder(const QString &folder, bool persist = false);
    // The copies kept of each period ("daily", "weekly", "monthly"): a whole number from 0,
    // else the default (7, 4, 12).
    static int backupKeep(const QString &period);
    static void setBackupKeep(const QString &period, int count, bool persist = false);

    // The separator of the CSV saved from a report ([export] csvSeparator=): its one
    // character, "\t" for a tab; a comma when not set or not one character.
    static QChar csvSeparator();
    static void setCsvSeparator(QChar separator, bool persist = false);
    // The paper of receipts and tickets.
    enum class ReceiptPaper { Roll80, A5 };
    static ReceiptPaper receiptPaper();
    static void setReceiptPaper(ReceiptPaper paper, bool persist = false);
    static bool offerPrinting();
    static void setOfferPrinting(bool offer, bool persist = false);

    static QLocale locale();
    static void setLocale(const QLocale &locale, bool persist = false);

    // What the operator made of a screen's layout (a grid's column widths), kept in the file
    // under [layout] for each user: key is the user's sign-in name, then what it is of
    // ("Screen.Grid/Field"). Null when nothing is kept.
    static QVariant layoutValue(const QString &user, const QString &key);
    static void setLayoutValue(const QString &user, const QString &key, const QVariant &value);

    // Forget every run-only override (tests call this between cases).
    static void resetOverrides();
};

// Short date text in the configured locale, as screens and the session show it.
QString shortDateText(const QDate &date);
// A number in the locale's decimal separator, shortest general form (no trailing zeros).
QString generalNumberText(double value);
// Money as "###0.00" with the locale's decimal separator.
QString moneyText(double value);
// Money as people read it, in the configured locale (MoneyDisplayText): 1 234,50.
QString moneyDisplayText(double value);

} // namespace kadrix
