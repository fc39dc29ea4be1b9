#include "folding.h"

#include "core/store/database.h"
#include "core/store/schema.h"

namespace kadrix::Folding {

void attach()
{
    for (const TableDef &t : Schema::tables()) {
        for (const QString &field : Schema::foldedFields(t)) {
            const QString fold = Schema::foldColumn(t, field);
            // Only a row whose copy does not match is written again, so a writer that set the
            // copy itself pays nothing.
            const QString body =
                QString("WHEN NEW.\"%2\" IS NOT kfold(NEW.\"%1\") BEGIN UPDATE \"%3\" SET \"%2\" = "
                        "kfold(NEW.\"%1\") WHERE \"rowid\" = NEW.\"rowid\"; END")
                    .arg(field, fold, t.name);
            Database::exec(QString("CREATE TEMP TRIGGER IF NOT EXISTS \"%1_%2_fold_insert\" "
                                   "AFTER INSERT ON main.\"%1\" %3")
                               .arg(t.name, field, body));
            // Also after an update of the copy alone: the file's "_changed" trigger sets it to
            // Null when the text changed and the copy did not.
            Database::exec(QString("CREATE TEMP TRIGGER IF NOT EXISTS \"%1_%2_fold_update\" "
                                   "AFTER UPDATE OF \"%2\", \"%4\" ON main.\"%1\" %3")
                               .arg(t.name, field, body, fold));
        }
    }
}

int foldStale()
{
    int n = 0;
    for (const TableDef &t : Schema::tables()) {
        for (const QString &field : Schema::foldedFields(t)) {
            const QString fold = Schema::foldColumn(t, field);
            // The copy leads an index, so the Null copies are found without reading the table.
            const bool any = Database::scalar(QString("SELECT EXISTS(SELECT 1 FROM \"%1\" WHERE "
                                                      "\"%2\" IS NULL AND \"%3\" IS NOT NULL)")
                                                  .arg(t.name, fold, field))
                                 .toBool();
            if (!any)
                continue;
            QSqlQuery q = Database::exec(QString("UPDATE \"%1\" SET \"%2\" = kfold(\"%3\") WHERE "
                                                 "\"%2\" IS NULL AND \"%3\" IS NOT NULL")
                                             .arg(t.name, fold, field));
            n += q.numRowsAffected();
        }
    }
    return n;
}

} // namespace kadrix::Folding
