/*
 * Keeps the definitions of the database's tables as data and turns them into SQL. build() lists
 * the tables once, tables() holds the list for the life of the process, and find() and table()
 * hand out pointers and references into it. createStatements() writes each table, then its
 * indexes, then its triggers, while a Dialect supplies what differs between the SQLite file and
 * the server. The schema upgrade runs the same per-table functions on existing files, where a
 * column added here must be in the table before the index on it is created.
 */
#include "schema.h"

#include "core/store/dialect.h"
#include "core/error.h"
#include "core/money.h"

#include <QHash>
#include <QRegularExpression>

namespace kadrix {

// The first match in field order wins. indexColumn() and orderedByCode() use the result as a
// subscript without testing for -1, so the fields an index definition names must exist in its
// table.
int TableDef::fieldIndex(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer leads into this definition's own vector, so it lives as long as the TableDef does;
// nullptr when no named index matches. Lookup and sum indexes are not searched.
const IndexDef *TableDef::index(const QString &indexName) const
{
    for (const IndexDef &ix : indexes)
        if (ix.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &ix;
    return nullptr;
}

namespace Schema {

namespace {

constexpr FieldType I = FieldType::Integer;
constexpr FieldType N = FieldType::Number;
constexpr FieldType A = FieldType::Alpha;
constexpr FieldType L = FieldType::Logical;
constexpr FieldType D = FieldType::Date;
constexpr FieldType T = FieldType::Time;

// Widths chosen for the alpha fields whose width the data model leaves open; documented in
// the README. Text longer than a field's width is stored cut to it.
QVector<TableDef> build()
{
    QVector<TableDef> t;

    // Each entry fills TableDef by position: name, file name, fields, named indexes, lookup
    // indexes, primary index name, and sum indexes where there are some. A field without a width
    // keeps size 0.
    t.append({"users",
              "users.DB",
              {{"UserId", I},
               {"UserName", A, 20},
               {"Passw", A, 128},
               {"UserType", A, 1},
               {"Kodfil", I},
               {"Fio", A, 40},
               {"Dopusk", L},
               {"Lastdate", D}},
              {},
              {},
              {}});
    t.append({"genauto", "genauto.db", {{"AUTO", I}}, {}, {}, {}});
    // The flags after an index's fields are caseInsensitive, then unique. The case-insensitive
    // index on Klname is what gives the table its hidden Klname_fold column; with that flag
    // cleared, foldColumn() would return an empty text and no copy would be made.
    t.append({"klient",
              "klient.DB",
              {{"Kodkl", I},
               {"Klname", A, 30},
               {"Dataobsl", D},
               {"Vip", L},
               {"Kolfilm", I},
               {"Kolkadr", I},
               {"Telephone", A, 20},
               {"Free_films", I},
               {"Predopl", N},
               {"kltype", A, 1}},
              {{"klient_pk", {"Kodkl"}, false, true}, {"Klname", {"Klname"}, true, false}},
              {},
              "klient_pk"});
    // The two sum indexes begin with different days, Data and Dataopl, because an index can narrow
    // a search to a period only by its leading column. A sum that reads a column missing from
    // these lists must go to the table rows as well.
    t.append({"hisfoto",
              "hisfoto.DB",
              {{"Kodkl", I},    {"Kolfilm", I}, {"Kbonus", I}, {"Cena", N},    {"Free", L},
               {"Beznal", L},   {"Oplata", L},  {"Data", D},   {"Time", T},    {"Ko", I},
               {"Kodtarif", I}, {"Avans", N},   {"Pasp", I},   {"Kolkadr", I}, {"F9x13", I},
               {"F10x15", I},   {"F13x18", I},  {"F15x22", I}, {"Dataopl", D}, {"Timeopl", T},
               {"Realis", L}},
              {},
              {{"Ko"}, {"Kodkl"}, {"Data"}, {"Dataopl"}, {"Oplata"}},
              {},
              {{"hisfoto_day_sums",
                {"Data", "Oplata", "Beznal", "Free", "Realis", "Dataopl", "Cena", "Avans", "F9x13",
                 "F10x15", "F13x18", "F15x22", "Pasp", "Kodkl", "Kodtarif", "Kbonus"}},
               {"hisfoto_paid_sums", {"Dataopl", "Oplata", "Beznal", "Free", "Realis", "Cena"}}}});
    // prodata is marked case-insensitive, but Dataopl is a date, so the flag changes nothing: only
    // alpha fields get a folded copy. The receipt column Chek is left out of this list and comes
    // from hiddenColumns().
    t.append({"prosklad",
              "prosklad.DB",
              {{"Kodkl", I},
               {"Kart", A, 10},
               {"Ko", I},
               {"Beznal", L},
               {"Oplata", L},
               {"Data", D},
               {"Time", T},
               {"Cena", N},
               {"Kol", I},
               {"Summa", N},
               {"Podarok", L},
               {"Kbonus", I},
               {"Avans", N},
               {"Dataopl", D},
               {"Timeopl", T},
               {"Back", L},
               {"Databack", D},
               {"Realis", L}},
              {{"prodata", {"Dataopl"}, true, false}},
              {{"Ko"}, {"Kodkl"}, {"Data"}, {"Databack"}, {"Oplata"}},
              {},
              {{"prosklad_day_sums",
                {"Data", "Kart", "Oplata", "Beznal", "Realis", "Podarok", "Back", "Dataopl", "Kol",
                 "Summa", "Avans", "Kbonus", "Kodkl"}},
               {"prosklad_paid_sums",
                {"Dataopl", "Oplata", "Realis", "Beznal", "Podarok", "Databack", "Summa"}}}});
    // Art and Kart each get one folded copy, however many of the named indexes use them. Those
    // indexes start with the folded text, so the plain lookup index on Kart is there for a search
    // by the exact value.
    t.append({"sklad",
              "sklad.DB",
              {{"Kart", A, 10},
               {"Art", A, 50},
               {"Edizm", A, 10},
               {"Kol", I},
               {"Cena_pok", N},
               {"Cena_pro", N},
               {"Data", D},
               {"Summa", N}},
              {{"skladart", {"Art", "Kart"}, true, false},
               {"indname", {"Art"}, true, false},
               {"indkart", {"Kart"}, true, false}},
              {{"Kart"}},
              {}});
    // Data with Koper is indexed in both orders, since an index serves a search by its first field
    // but not one by its second field alone.
    t.append({"hissklad",
              "hissklad.DB",
              {{"Ko", I},
               {"Kart", A, 10},
               {"Koper", I},
               {"Kol", I},
               {"Cena", N},
               {"Data", D},
               {"Time", T},
               {"Userid", I},
               {"Kfil", I}},
              {},
              {{"Ko"}, {"Data", "Koper"}, {"Kart", "Data"}, {"Koper", "Data"}},
              {}});
    // A file upgraded from versions 2 to 5 receives Sessionid by ALTER TABLE, behind its hidden
    // columns, so the stored column order can differ from this list. Statements must therefore
    // name their columns.
    t.append({"insklad",
              "insklad.db",
              {{"Ko", I},
               {"Kart", A, 10},
               {"Tovar", A, 50},
               {"Koper", I},
               {"Edizm", A, 10},
               {"Kol", I},
               {"Cena", N},
               {"Data", D},
               {"Time", T},
               {"Userid", I},
               {"Kfil", I},
               {"Sessionid", I}},
              {},
              {{"Sessionid"}},
              {}});
    // Nnak is text here and an integer in naklvozv. On the server the lookup index on this one
    // therefore gets a twin by code, and the one in naklvozv does not.
    t.append({"nakladna",
              "nakladna.db",
              {{"Ko", I},
               {"Nnak", A, 20},
               {"Sumstr", A, 255},
               {"Tip", A, 1},
               {"Prim", A, 50},
               {"Data", D}},
              {},
              {{"Ko"}, {"Nnak"}},
              {}});
    t.append(
        {"naklvozv",
         "naklvozv.DB",
         {{"Ko", I}, {"Nnak", I}, {"Sumstr", A, 255}, {"Tip", A, 1}, {"Prim", A, 50}, {"Data", D}},
         {},
         {{"Ko"}, {"Nnak"}},
         {}});
    t.append({"account",
              "account.db",
              {{"Ko", I}, {"Nacc", A, 20}, {"Sumstr", A, 255}},
              {},
              {{"Ko"}},
              {}});
    t.append({"bankrek",
              "bankrek.db",
              {{"Name", A, 100},
               {"Adress", A, 100},
               {"Telefon", A, 30},
               {"Account", A, 30},
               {"Bankname", A, 100},
               {"Mfo", A, 20},
               {"Zkpo", A, 20}},
              {},
              {},
              {}});
    t.append({"bonus",
              "bonus.DB",
              {{"Kbonus", I}, {"Nbonus", A, 30}, {"Procent", N}},
              {},
              {{"Kbonus"}},
              {}});
    t.append({"ttfoto",
              "ttfoto.db",
              {{"Kodtarif", I},
               {"Ntarif", A, 30},
               {"F9x13", N},
               {"F10x15", N},
               {"F13x18", N},
               {"F15x22", N},
               {"Pasp", N},
               {"Projavka", N}},
              {},
              {{"Kodtarif"}},
              {}});
    t.append({"typekl",
              "typekl.db",
              {{"Kltype", A, 1}, {"Typename", A, 30}, {"Kodtarif", I}, {"Kbonus", I}},
              {},
              {},
              {}});
    t.append({"filials", "filials.DB", {{"Kfil", I}, {"Nfil", A, 50}}, {}, {{"Kfil"}}, {}});
    t.append({"counter", "counter.db", {{"Foto", I}, {"Film", I}}, {}, {}, {}});
    t.append({"genguide", "genguide.db", {{"Znach", A, 50}, {"Opis", A, 100}}, {}, {}, {}});
    t.append({"present",
              "present.DB",
              {{"Kodpres", A, 10}, {"Minkf", I}, {"Maxkf", I}, {"Kolpod", I}},
              {},
              {},
              {}});
    t.append({"podarok",
              "podarok.db",
              {{"Kart", A, 10}, {"Art", A, 50}, {"Kol", I}, {"Kolpod", I}, {"Sessionid", I}},
              {},
              {{"Sessionid"}},
              {}});
    t.append({"freeware",
              "freeware.db",
              {{"Datawork", D}, {"Kodkl", I}, {"Kolfoto", I}, {"Kodpres", A, 10}},
              {},
              {{"Kodkl"}, {"Datawork"}},
              {}});
    t.append(
        {"brak",
         "brak.db",
         {{"Data", D}, {"B9x13", I}, {"B10x15", I}, {"B13x18", I}, {"B15x20", I}, {"Bpasp", I}},
         {},
         {{"Data"}},
         {}});
    t.append({"rasxkass",
              "rasxkass.DB",
              {{"Data", D}, {"Summa", N}, {"Comment", A, 100}, {"User", A, 20}},
              {},
              {{"Data"}},
              {}});
    t.append({"input",
              "input.DB",
              {{"Kod", A, 10},
               {"Name", A, 50},
               {"Edizm", A, 10},
               {"Kol", I},
               {"Cena", N},
               {"Sessionid", I}},
              {},
              {{"Sessionid"}},
              {}});
    // The operation journal: appended to by every writing operation, never changed (Journal).
    t.append({"journal",
              "journal.db",
              {{"Data", D},
               {"Time", T},
               {"Userid", I},
               {"UserName", A, 20},
               {"Kfil", I},
               {"Kind", A, 20},
               {"Ko", I},
               {"Summa", N},
               {"Text", A, 255},
               {"Hash", A, 64}},
              {},
              {{"Data"}, {"Kind", "Data"}},
              {}});
    // Beside the journal, kept by its insert trigger (journal_kept): the count and the sum of
    // the amounts of each day's rows per user and kind (UserName '' for rows without a user),
    // which the journal screen totals a period from without reading its rows.
    t.append({"journalday",
              "journalday.db",
              {{"Data", D}, {"UserName", A, 20}, {"Kind", A, 20}, {"Kol", I}, {"Summa", N}},
              {{"day", {"Data", "UserName", "Kind"}, false, true}},
              {},
              {}});
    // The journal's head, one row: the number and hash of its last row, kept by the same
    // trigger. Removing the newest journal rows leaves it pointing past them.
    t.append({"journalhead", "journalhead.db", {{"Lastrow", I}, {"Hash", A, 64}}, {}, {}, {}});
    return t;
}

// byCode: a text column in the order by code (Dialect::byCode), as the table objects' lists
// go; else as the store compares it by itself, which serves a search for an equal value.
QString indexColumn(const TableDef &t, const QString &field, bool caseInsensitive, bool byCode,
                    const Dialect &d)
{
    // The field must exist: fieldIndex() would give -1 for an unknown name, which is no valid
    // subscript.
    const FieldDef &f = t.fields[t.fieldIndex(field)];
    // The test looks at the type of the original field even when the name passed is its folded
    // copy; that holds because a copy exists only for an alpha field and is alpha too.
    const auto column = [&](const QString &name) {
        const QString q = d.name(name);
        return (byCode && f.type == FieldType::Alpha ? d.byCode(q) : q) + d.indexOrder();
    };
    // The folded text comes first and the text itself second, so that names equal but for letter
    // case stand together and still have a fixed order among themselves. For Klname the index
    // holds Klname_fold, then Klname. The copy's name cannot be empty here, as the index being
    // written is itself case-insensitive and contains the field.
    if (caseInsensitive && f.type == FieldType::Alpha)
        return column(foldColumn(t, f.name)) + ", " + column(f.name);
    return column(f.name);
}

// Whether a list ordered by the lookup index's fields goes by them by code on the server, and
// so wants an index by code of its own (a list ordered by a field that leads a named index
// goes by that index, see Table).
bool orderedByCode(const TableDef &t, const QStringList &fields)
{
    // Only the leading fields are compared. The lookup index on Kart in sklad gets no twin,
    // because indkart already starts with Kart.
    for (const IndexDef &ix : t.indexes)
        if (ix.fields.first().compare(fields.first(), Qt::CaseInsensitive) == 0)
            return false;
    // One text field anywhere in the list is enough: Kind with Data in the journal gives true,
    // Data with Koper in hissklad gives false.
    for (const QString &f : fields)
        if (t.fields[t.fieldIndex(f)].type == FieldType::Alpha)
            return true;
    return false;
}

} // namespace

const QVector<TableDef> &tables()
{
    // Built on the first call and never changed afterwards, so pointers and references into the
    // list stay valid until the process ends.
    static const QVector<TableDef> all = build();
    return all;
}

// Reduces the name step by step, then compares it without regard to case. ":foto:klient.DB" has
// its second colon at position 5, which leaves "klient.DB", then "klient". The alias itself is not
// checked.
const TableDef *find(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(':')) { // ":alias:table"
        // With no second colon the name stays as it is and matches no table, since no table name
        // begins with a colon.
        int second = n.indexOf(':', 1);
        if (second > 0)
            n = n.mid(second + 1);
    }
    if (n.endsWith(".db", Qt::CaseInsensitive))
        n.chop(3);
    for (const TableDef &t : tables())
        if (t.name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const TableDef &table(const QString &name)
{
    // The message quotes the name as it was passed, before find() trims it or strips the alias and
    // extension.
    const TableDef *t = find(name);
    if (!t)
        throw Error(QString("Table does not exist: %1").arg(name));
    return *t;
}

int typeOfFieldName(const QString &field)
{
    // Filled once, under lower-case names. Where tables give one name different types, the later
    // table in the list replaces the earlier: F9x13 is an integer in hisfoto and a number in
    // ttfoto, and ends as a number. The date, time and logical fields have no such clash; a new
    // field that reuses one of their names with another type would change how results are shown.
    static const QHash<QString, int> types = [] {
        QHash<QString, int> h;
        for (const TableDef &t : tables())
            for (const FieldDef &f : t.fields)
                h.insert(f.name.toLower(), int(f.type));
        return h;
    }();
    return types.value(field.toLower(), -1);
}

// The copy's name is made from the declared spelling, not the caller's: "KLNAME" in klient gives
// "Klname_fold". An unknown field, a field that is not text and a text field outside the
// case-insensitive indexes give an empty text, which callers take as having no copy.
QString foldColumn(const TableDef &table, const QString &field)
{
    const int i = table.fieldIndex(field);
    if (i < 0 || table.fields[i].type != FieldType::Alpha)
        return {};
    for (const IndexDef &ix : table.indexes)
        if (ix.caseInsensitive && ix.fields.contains(field, Qt::CaseInsensitive))
            return table.fields[i].name + "_fold";
    return {};
}

// Both lists are static because a reference is returned. A field added here goes into new tables
// and gets an index, and the upgrade adds the column to older files, but only when Schema::Version
// is raised, as the upgrade returns at once for a file already at that version.
const QVector<FieldDef> &hiddenColumns(const TableDef &table)
{
    static const QVector<FieldDef> none;
    static const QVector<FieldDef> prosklad{{"Chek", I}}; // the receipt the sale belongs to
    return table.name == QLatin1String("prosklad") ? prosklad : none;
}

QStringList foldedFields(const TableDef &table)
{
    QStringList out;
    for (const FieldDef &f : table.fields)
        if (!foldColumn(table, f.name).isEmpty())
            out << f.name;
    return out;
}

// sqlName may differ from the table's own name: the upgrade from version 1 builds
// "kadrix_new_klient" beside "klient" and renames it afterwards. There is no IF NOT EXISTS, so the
// statement fails when a table of that name is present.
QString createTableStatement(const TableDef &t, const QString &sqlName, const Dialect &d)
{
    QStringList cols;
    for (const FieldDef &f : t.fields)
        cols << d.name(f.name) + ' ' + d.columnType(f);
    // The hidden columns follow the declared fields, so the first positions in the table match the
    // order of fields.
    cols << d.rowIdColumn();
    for (const FieldDef &f : hiddenColumns(t))
        cols << d.name(f.name) + ' ' + d.columnType(f);
    for (const QString &name : foldedFields(t)) {
        // The copy takes its column type from the field it folds, and so has the same width.
        const FieldDef &f = t.fields[t.fieldIndex(name)];
        cols << d.name(foldColumn(t, name)) + ' ' + d.columnType(f);
    }
    return QString("CREATE TABLE \"%1\" (%2)").arg(sqlName, cols.join(", "));
}

// IF NOT EXISTS lets the upgrade run these statements over tables that already have some of the
// indexes. It goes by name alone: an index whose definition changes under the same name stays as
// it was in existing files unless it is dropped first.
QStringList indexStatements(const TableDef &t, const Dialect &d)
{
    QStringList sql;
    // The named indexes serve the lists' orders; a lookup index serves searches for equal
    // values, and on the server, where the two orders of a text differ, its twin by code
    // serves a list ordered by the same fields.
    for (const IndexDef &ix : t.indexes) {
        QStringList parts;
        for (const QString &f : ix.fields)
            parts << indexColumn(t, f, ix.caseInsensitive, true, d);
        // The table's name is put before the index's, so klient_pk becomes "klient_klient_pk".
        sql << QString("CREATE %1INDEX IF NOT EXISTS \"%2_%3\" ON \"%2\" (%4)")
                   .arg(ix.unique ? "UNIQUE " : "", t.name, ix.name, parts.join(", "));
    }
    for (const QStringList &fields : t.lookupIndexes) {
        // For Kind with Data in the journal the server gets "journal_by_kind_data" and
        // "journal_by_kind_data_bycode"; the SQLite file gets the first alone.
        const bool twin = d.isServer() && orderedByCode(t, fields);
        for (const bool byCode : twin ? QVector<bool>{false, true} : QVector<bool>{false}) {
            QStringList parts;
            for (const QString &f : fields)
                parts << indexColumn(t, f, false, byCode, d);
            sql << QString("CREATE INDEX IF NOT EXISTS \"%1_by_%2%3\" ON \"%1\" (%4)")
                       .arg(t.name, fields.join('_').toLower(), byCode ? "_bycode" : "",
                            parts.join(", "));
        }
    }
    for (const IndexDef &ix : t.sumIndexes) {
        QStringList parts;
        for (const QString &f : ix.fields)
            parts << indexColumn(t, f, false, false, d);
        // The name is used without a table prefix, so it must differ from the other index names in
        // the whole database, or IF NOT EXISTS would skip it silently.
        sql << QString("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\" (%3)")
                   .arg(ix.name, t.name, parts.join(", "));
    }
    for (const FieldDef &f : hiddenColumns(t))
        sql << QString("CREATE INDEX IF NOT EXISTS \"%1_by_%2\" ON \"%1\" (%3)")
                   .arg(t.name, f.name.toLower(), d.name(f.name) + d.indexOrder());
    return sql;
}

// The journal's upsert needs the unique index "day" of journalday, whose fields ON CONFLICT
// repeats. A missing user is stored as '' because Nulls count as different in a unique index, and
// each such row would start a new total. Rows of 100 and of Null for the same day, user and kind
// give Kol 2 and Summa 100. The head is only updated, so its single row must exist before the
// first journal row is inserted.
QStringList triggerStatements(const TableDef &t, const Dialect &d)
{
    QStringList sql = d.triggerStatements(t);
    // Every journal row brings the head and its day's total up to it, in the statement that
    // inserts it. Only inserts: a row removed leaves both as they were, which the check sees.
    if (t.name == "journal")
        sql << d.afterInsertTrigger(
            "journal_kept", "journal",
            {"UPDATE journalhead SET Lastrow = NEW.\"rowid\", Hash = NEW.Hash",
             "INSERT INTO journalday (Data, UserName, Kind, Kol, Summa) VALUES (NEW.Data, "
             "COALESCE(NEW.UserName, ''), NEW.Kind, 1, COALESCE(NEW.Summa, 0)) ON CONFLICT "
             "(Data, UserName, Kind) DO UPDATE SET Kol = journalday.Kol + 1, Summa = " +
                 MoneySql("journalday.Summa + excluded.Summa")});
    return sql;
}

QStringList createStatements(const Dialect &d)
{
    // The dialect's own statements go first, ahead of the tables and triggers.
    QStringList sql = d.storeStatements();
    for (const TableDef &t : tables()) {
        sql << createTableStatement(t, t.name, d);
        sql << indexStatements(t, d);
        sql << triggerStatements(t, d);
    }
    return sql;
}

QStringList createStatements()
{
    return createStatements(Dialect::sqlite());
}

QString fitAlpha(const QString &text, int size)
{
    // The width is counted in QString's UTF-16 units, so a character outside the basic plane takes
    // two. With size 4, "abcdef" becomes "abcd".
    if (size <= 0 || text.size() <= size)
        return text;
    return text.left(size);
}

} // namespace Schema

} // namespace kadrix
