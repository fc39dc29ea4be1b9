#include "schemaupgrade.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/schema.h"
#include "core/store/statistics.h"

#include <QSqlQuery>

namespace kadrix::SchemaUpgrade {

namespace {

// Versions before 2 exist only as SQLite files.
const Dialect &sqlite = Dialect::sqlite();

QStringList columnsOf(const QString &table)
{
    QStringList cols;
    QSqlQuery q = Database::exec(sqlite.listColumns(), {table});
    while (q.next())
        cols << q.value(0).toString();
    return cols;
}

bool exists(const QString &table)
{
    QSqlQuery q = Database::exec(sqlite.listTables());
    while (q.next())
        if (q.value(0).toString().compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Version 1 to 2: the table is built again beside the old one, under the schema's rules.
void rebuild(const TableDef &t)
{
    if (!exists(t.name)) {
        Database::exec(Schema::createTableStatement(t, t.name, sqlite));
    } else {
        const QString fresh = "kadrix_new_" + t.name;
        const QStringList have = columnsOf(t.name);
        Database::exec(Schema::createTableStatement(t, fresh, sqlite));
        QStringList cols{"\"rowid\""}, from{"rowid"};
        for (const FieldDef &f : t.fields)
            if (have.contains(f.name, Qt::CaseInsensitive)) {
                cols << '"' + f.name + '"';
                from << '"' + f.name + '"';
            }
        // The copies are folded as the rows are copied (the old file's kfold() is ours).
        for (const QString &field : Schema::foldedFields(t))
            if (have.contains(field, Qt::CaseInsensitive)) {
                cols << '"' + Schema::foldColumn(t, field) + '"';
                from << "kfold(\"" + field + "\")";
            }
        // The old table's implicit rowid becomes the row id: rows keep the ids they had.
        Database::exec(QString("INSERT INTO \"%1\" (%2) SELECT %3 FROM \"%4\" ORDER BY rowid")
                           .arg(fresh, cols.join(", "), from.join(", "), t.name));
        Database::exec(QString("DROP TABLE \"%1\"").arg(t.name));
        Database::exec(QString("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(fresh, t.name));
    }
    for (const QString &sql : Schema::indexStatements(t, sqlite))
        Database::exec(sql);
    for (const QString &sql : Schema::triggerStatements(t, sqlite))
        Database::exec(sql);
}

// A table that came after version 2 (the journal, its totals and head), with its triggers;
// the caller adds the indexes.
void addTable(const TableDef &t)
{
    Database::exec(Schema::createTableStatement(t, t.name, sqlite));
    for (const QString &sql : Schema::triggerStatements(t, sqlite))
        Database::exec(sql);
}

} // namespace

void run(int fromVersion)
{
    if (fromVersion >= Schema::Version)
        return;
    if (fromVersion < 1)
        throw Error(QString("Неизвестная версия базы данных: %1").arg(fromVersion));
    Transaction tx;
    for (const TableDef &t : Schema::tables()) {
        if (fromVersion < 2)
            rebuild(t);
        else if (!exists(t.name))
            addTable(t); // 3 to 4: the journal; 4 to 5: its totals and head
        else if (fromVersion < 5 && t.name == "journal")
            for (const QString &sql : Schema::triggerStatements(t, sqlite))
                Database::exec(sql); // 4 to 5: the trigger that keeps them
        // 5 to 6: the working tables' rows belong to a session; rows staged before belong to
        // none, and no screen shows them.
        if (fromVersion >= 2 && t.fieldIndex("Sessionid") >= 0 &&
            !columnsOf(t.name).contains("Sessionid", Qt::CaseInsensitive))
            Database::exec(
                QString("ALTER TABLE \"%1\" ADD COLUMN \"Sessionid\" INTEGER").arg(t.name));
        // 6 to 7: the hidden columns added since (the receipt of a sale).
        if (fromVersion >= 2)
            for (const FieldDef &f : Schema::hiddenColumns(t))
                if (!columnsOf(t.name).contains(f.name, Qt::CaseInsensitive))
                    Database::exec(QString("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3")
                                       .arg(t.name, f.name, sqlite.columnType(f)));
        // 2 to 3: the indexes a version-2 file lacks; 7 to 8: the indexes of the sums.
        for (const QString &sql : Schema::indexStatements(t, sqlite))
            Database::exec(sql);
    }
    // 4 to 5: the journal's day totals and head, from the rows it has.
    Journal::rebuildTotalsAndHead();
    // The chain starts here (the rows before it were written without a journal), or goes on.
    Journal::append(Journal::Upgrade, {}, 0,
                    QString("База данных обновлена с версии %1 до версии %2; протокол %3")
                        .arg(fromVersion)
                        .arg(Schema::Version)
                        .arg(fromVersion < 4 ? "начат" : "продолжен"));
    for (const QString &sql : sqlite.writeVersion(Schema::Version))
        Database::exec(sql);
    // The planner's figures of the tables as they now are.
    Statistics::gather();
    tx.commit();
}

} // namespace kadrix::SchemaUpgrade
