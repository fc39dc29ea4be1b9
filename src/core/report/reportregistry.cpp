#include "reportregistry.h"

#include "core/error.h"
#include "core/settings.h"

#include <QDate>
#include <QLocale>
#include <QMap>
#include <QTime>

#include <cmath>

namespace kadrix {

namespace {

QMap<QString, ReportEntry> &entries()
{
    static QMap<QString, ReportEntry> map;
    return map;
}

} // namespace

void ReportRegistry::add(const ReportEntry &entry)
{
    entries().insert(entry.name, entry);
}

const ReportEntry *ReportRegistry::find(const QString &name)
{
    auto it = entries().constFind(name);
    if (it != entries().constEnd())
        return &*it;
    for (auto i = entries().constBegin(); i != entries().constEnd(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return &*i;
    return nullptr;
}

QStringList ReportRegistry::names()
{
    return entries().keys();
}

int ReportRegistry::writeRows(const ReportEntry &entry, const QVariantHash &values,
                              const QString &title, ReportTableSink &sink)
{
    const ReportRowsOnly rowsOnly(sink);
    const ReportDocument doc = entry.render(values, title);
    // A layout that makes its tables itself (not through report runs) has them in its
    // document.
    for (const ReportTable &table : doc.tables)
        writeTable(table, doc.headedTables, sink);
    return doc.rows;
}

QVariant ReportRegistry::parseParameter(const ReportParameter &parameter, const QString &text)
{
    const QString t = text.trimmed();
    const auto bad = [&](const char *what) {
        return Error(QString("Parameter %1: '%2' is not %3").arg(parameter.name, text, what));
    };
    bool ok = false;
    switch (parameter.type) {
    case FieldType::Integer: {
        const int v = t.toInt(&ok);
        if (!ok)
            throw bad("an integer");
        return v;
    }
    case FieldType::Number: {
        double v = t.toDouble(&ok);
        if (!ok)
            v = Settings::locale().toDouble(t, &ok);
        if (!ok || !std::isfinite(v)) // "nan" and "inf" read as numbers but are none
            throw bad("a number");
        return v;
    }
    case FieldType::Date: {
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid()) {
            const QString format = Settings::locale().dateFormat(QLocale::ShortFormat);
            d = Settings::locale().toDate(t, format);
            // A two-digit year reads as 19yy; the shop's dates are of this century.
            if (d.isValid() && !format.contains("yyyy"))
                d = d.addYears(100);
        }
        if (!d.isValid())
            throw bad("a date (YYYY-MM-DD)");
        return d;
    }
    case FieldType::Time: {
        QTime v = QTime::fromString(t, Qt::ISODate);
        if (!v.isValid())
            throw bad("a time (HH:MM:SS)");
        return v;
    }
    case FieldType::Logical: {
        const QString l = t.toLower();
        if (l == "true" || l == "1")
            return true;
        if (l == "false" || l == "0")
            return false;
        throw bad("True or False");
    }
    case FieldType::Alpha:
        return text;
    }
    return text;
}

} // namespace kadrix
