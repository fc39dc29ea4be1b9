#include "serverstore.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/store/schema.h"
#include "core/store/statistics.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

namespace kadrix::ServerStore {

namespace {

QSet<QString> tableNames()
{
    QSet<QString> names;
    QSqlQuery q = Database::exec(Database::dialect().listTables());
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

// The version of a database that has this program's mark, or 0 when it has none.
int versionOf(const QSet<QString> &tables)
{
    if (!tables.contains(Database::dialect().versionTable()))
        return 0;
    return Database::scalar(Database::dialect().readVersion()).toInt();
}

[[noreturn]] void newer(const QString &address, int version)
{
    throw Error(QString("База данных %1 создана более новой версией программы (версия схемы %2, "
                        "эта программа знает версии до %3); база не изменена.")
                    .arg(address)
                    .arg(version)
                    .arg(Schema::Version));
}

// The indexes that serve the lists' orders hold their texts by code (Dialect::byCode). Those
// of a database made before hold them in the database's collation and serve no such order:
// they are made again, and the ones missing made, in one transaction. A database that may not
// be changed so now (another workstation holds its tables, or the role owns none) keeps them
// as they are until a later opening: its lists come in the same order, read without the
// index.
void indexTextsByCode()
{
    static const QString ByCode = QStringLiteral("COLLATE \"C\"");
    QHash<QString, QString> made; // name: definition
    {
        QSqlQuery q = Database::exec("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname "
                                     "= current_schema()");
        while (q.next())
            made.insert(q.value(0).toString(), q.value(1).toString());
    }
    static const QRegularExpression named(QStringLiteral("INDEX IF NOT EXISTS \"([^\"]+)\""));
    QStringList sql;
    for (const TableDef &t : Schema::tables()) {
        for (const QString &create : Schema::indexStatements(t, Database::dialect())) {
            const QString name = named.match(create).captured(1);
            const auto it = made.constFind(name);
            if (it == made.constEnd())
                sql << create;
            else if (create.contains(ByCode) && !it->contains(ByCode))
                sql << QString("DROP INDEX \"%1\"").arg(name) << create;
        }
    }
    if (sql.isEmpty())
        return;
    try {
        Transaction tx;
        // Workstations at work queue behind the table locks this waits for: a short wait, and
        // the next opening tries again.
        Database::exec("SET LOCAL lock_timeout TO 500");
        for (const QString &statement : sql)
            Database::exec(statement);
        tx.commit();
    } catch (const Error &e) {
        qWarning("Indexes by code not made: %s", qPrintable(e.message()));
    }
}

} // namespace

void recognise(const QString &address)
{
    const QSet<QString> tables = tableNames();
    if (tables.isEmpty())
        throw Error(QString("База данных %1 пуста: создайте в ней базу Кадрикс командой "
                            "kadrix init.")
                        .arg(address));
    const int version = versionOf(tables);
    if (version > Schema::Version)
        newer(address, version);
    bool ours = version > 0;
    for (const TableDef &t : Schema::tables())
        ours = ours && tables.contains(t.name);
    if (!ours)
        throw Error(QString("База данных %1 не является базой данных Кадрикс.").arg(address));
    if (version < 5)
        throw Error(QString("База данных %1 имеет версию схемы %2, которую эта программа на "
                            "сервере не обновляет; база не изменена.")
                        .arg(address)
                        .arg(version));
}

namespace {

void upgradeVersion(int version)
{
    Transaction t;
    for (const TableDef &table : Schema::tables()) {
        // 5 to 6: the session of the working tables' rows; 6 to 7: the hidden columns; 7 to
        // 8: the indexes of the sums.
        const bool session = version == 5 && table.fieldIndex("Sessionid") >= 0;
        if (!session && Schema::hiddenColumns(table).isEmpty() && table.sumIndexes.isEmpty())
            continue;
        if (session)
            Database::exec(QString("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS Sessionid INTEGER")
                               .arg(table.name));
        for (const FieldDef &f : Schema::hiddenColumns(table))
            Database::exec(QString("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                               .arg(table.name, Database::dialect().name(f.name),
                                    Database::dialect().columnType(f)));
        for (const QString &sql : Schema::indexStatements(table, Database::dialect()))
            Database::exec(sql);
    }
    for (const QString &sql : Database::dialect().writeVersion(Schema::Version))
        Database::exec(sql);
    // The planner's figures, the new indexes' among them.
    Statistics::gather();
    t.commit();
}

} // namespace

void upgrade()
{
    const int version = versionOf(tableNames());
    if (version < 5)
        return;
    if (version < Schema::Version)
        upgradeVersion(version);
    indexTextsByCode();
}

void requireEmpty(const QString &address)
{
    const QSet<QString> tables = tableNames();
    if (tables.isEmpty())
        return;
    const int version = versionOf(tables);
    if (version > Schema::Version)
        newer(address, version);
    if (version > 0)
        throw Error(
            QString("В базе данных %1 уже есть база Кадрикс; новая не создана.").arg(address));
    throw Error(QString("База данных %1 не пуста (в ней таблицы другой программы); база "
                        "Кадрикс в ней не создана, ничего не изменено.")
                    .arg(address));
}

} // namespace kadrix::ServerStore
