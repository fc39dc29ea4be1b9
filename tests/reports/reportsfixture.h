#pragma once

// Rows of a photo centre's March as the order, printing, gift, sale, return and defect
// screens write them, for the report tests; and reading a report back from its PDF.

#include "core/store/database.h"
#include "core/report/reportdocument.h"
#include "support/harness.h"

#include <QDate>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kadrix::test {

class ReportsTest : public ScreenTest
{
protected:
    void seed() override
    {
        addUser(2, "oksana", "pw", "U", true, QVariant(), 1, "Коваль Оксана");
        const auto exec = [](const QString &sql, const QVariantList &values) {
            Database::exec(sql, values);
        };
        for (const auto &[kod, name] : QList<QPair<int, QString>>{
                 {1, "Иванов Иван"}, {2, "Петров Пётр"}, {3, "Школа номер 5"}})
            exec("INSERT INTO klient (Kodkl, Klname, Kolfilm, Kolkadr) VALUES (?, ?, 0, 0)",
                 {kod, name});
        for (const auto &[kart, art, price] :
             QList<std::tuple<QString, QString, double>>{{"5/ALB", "Альбом синий", 45},
                                                         {"5/RAM", "Рамка 10x15", 12.5},
                                                         {"5/PRZ", "Подарочный набор", 40}})
            exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, Summa) "
                 "VALUES (?, ?, 'шт', 10, 0, ?, '2026-01-01', 0)",
                 {kart, art, price});

        // Photo orders: two taken on 1 March (10 and 20 prints 9x13), the first paid on
        // 2 March; one taken in on 14 March, cashless and not printed yet.
        const QString order =
            "INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, Data, "
            "Time, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, F15x22, Dataopl, "
            "Timeopl, Realis) VALUES (?, ?, 1, ?, FALSE, ?, ?, ?, '10:00:00', ?, 3, 0, 0, ?, ?, "
            "0, 0, 0, ?, ?, FALSE)";
        exec(order, {1, 1, 50.0, false, true, "2026-03-01", 101, 10, 10, "2026-03-02", "12:00:00"});
        exec(order, {2, 2, 80.0, false, false, "2026-03-01", 102, 20, 20, QVariant(), QVariant()});
        exec(order, {3, 3, 0.0, true, false, "2026-03-14", 103, 0, 0, QVariant(), QVariant()});
        // The gift for order 101, issued on 2 March by oksana.
        exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil) "
             "VALUES (101, '5/RAM', 4, 1, 12.5, '2026-03-02', "
             "'12:01:00', 2, 1)",
             {});
        // Two spoilt prints 9x13 on 1 March.
        exec("INSERT INTO brak (Data, B9x13, B10x15, B13x18, B15x20, Bpasp) "
             "VALUES ('2026-03-01', 2, 0, 0, 0, 0)",
             {});

        // Sales: an album paid on 5 March and returned on 6 March; the gift for 1000 photos
        // on 15 March; an unpaid cashless sale and an unpaid cash sale.
        const QString sale =
            "INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, "
            "Summa, Podarok, Kbonus, Avans, Dataopl, Timeopl, Back, Databack, Realis) VALUES "
            "(?, ?, ?, ?, ?, ?, '11:00:00', ?, ?, ?, ?, 1, 0, ?, ?, ?, ?, FALSE)";
        exec(sale, {2, "5/ALB", 201, false, true, "2026-03-05", 45.0, 1, 45.0, false, "2026-03-05",
                    "11:00:00", true, "2026-03-06"});
        exec(sale, {1, "5/PRZ", 202, false, true, "2026-03-15", 40.0, 1, 40.0, true, "2026-03-15",
                    "11:00:00", false, QVariant()});
        exec(sale, {3, "5/RAM", 203, true, false, "2026-03-12", 12.5, 2, 25.0, false, QVariant(),
                    QVariant(), false, QVariant()});
        exec(sale, {2, "5/RAM", 204, false, false, "2026-03-15", 12.5, 1, 12.5, false, QVariant(),
                    QVariant(), false, QVariant()});
        // Client 1 passed 1000 prints on 15 March and took the set; client 2 has not chosen.
        exec("INSERT INTO freeware (Datawork, Kodkl, Kolfoto, Kodpres) VALUES ('2026-03-15', 1, "
             "1010, '5/PRZ')",
             {});
        exec("INSERT INTO freeware (Datawork, Kodkl, Kolfoto, Kodpres) VALUES ('2026-03-15', 2, "
             "1003, 'no_present')",
             {});
    }

    // The document's pages as pdftotext reads them from its PDF, one string per page.
    static QStringList pdfPages(const ReportDocument &doc)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("report.pdf");
        doc.writePdf(path);
        QProcess p;
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
        p.waitForFinished(60000);
        QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    // A CSV as ReportDocument::csv() writes it, back into rows of cells.
    static QVector<QStringList> parseCsv(const QByteArray &bytes)
    {
        QString text = QString::fromUtf8(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        QVector<QStringList> rows;
        QStringList row;
        QString cell;
        bool quoted = false, any = false;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (quoted) {
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                    cell += '"', ++i;
                else if (c == '"')
                    quoted = false;
                else
                    cell += c;
            } else if (c == '"') {
                quoted = any = true;
            } else if (c == ',') {
                row << cell;
                cell.clear();
                any = true;
            } else if (c == '\r') {
            } else if (c == '\n') {
                if (any || !cell.isEmpty())
                    row << cell;
                rows << row;
                row.clear();
                cell.clear();
                any = false;
            } else {
                cell += c;
                any = true;
            }
        }
        return rows;
    }

    // A CSV value as the page prints it (ru_RU): dates dd.MM.yyyy, a comma for the point.
    static QString printed(const QString &cell)
    {
        const QDate d = QDate::fromString(cell, Qt::ISODate);
        if (d.isValid() && cell.size() == 10)
            return d.toString("dd.MM.yyyy");
        bool number = false;
        cell.toDouble(&number);
        return number ? QString(cell).replace('.', ',') : cell;
    }

    // The page of each part of a document, by the part's table: a part without rows prints
    // no page of its own unless no part has rows (then the first prints its empty form).
    // Every printed part takes one page here. Parts not printed get an empty text.
    static QStringList partPages(const ReportDocument &doc)
    {
        const QStringList printed = pdfPages(doc);
        QStringList pages;
        bool any = false;
        for (const ReportTable &t : doc.tables)
            any = any || !t.rows.isEmpty();
        int page = 0;
        for (int t = 0; t < doc.tables.size(); ++t)
            pages << ((!doc.tables[t].rows.isEmpty() || (!any && t == 0)) ? printed.value(page++)
                                                                          : QString());
        EXPECT_EQ(page, printed.size()) << "one page per printed part";
        return pages;
    }

    // Each table's rows of the CSV are on its report's page, every cell where the row stands,
    // in order; returns the tables' row counts.
    static QVector<int> expectCsvMatchesPdf(const ReportDocument &doc)
    {
        const QStringList pages = partPages(doc);
        const QVector<QStringList> csv = parseCsv(doc.csv());
        QVector<int> counts;
        int at = 0;
        for (int t = 0; t < doc.tables.size() && t < pages.size(); ++t) {
            const ReportTable &table = doc.tables[t];
            if (doc.headedTables) {
                EXPECT_EQ(csv.value(at), QStringList{table.subtitle});
                ++at;
            }
            EXPECT_EQ(csv.value(at++), table.columns);
            const QString page = pages[t];
            qsizetype pos = 0;
            int rows = 0;
            while (at < csv.size() && !csv[at].isEmpty()) {
                if (doc.headedTables && t + 1 < doc.tables.size() &&
                    csv[at] == QStringList{doc.tables[t + 1].subtitle})
                    break;
                for (const QString &cell : csv[at]) {
                    if (cell.isEmpty())
                        continue;
                    const qsizetype found = page.indexOf(printed(cell), pos);
                    EXPECT_GE(found, 0)
                        << "part " << table.subtitle.toStdString() << ": \""
                        << printed(cell).toStdString() << "\" after " << pos << " in\n"
                        << page.toStdString();
                    if (found >= 0)
                        pos = found + printed(cell).size();
                }
                ++rows;
                ++at;
            }
            if (at < csv.size() && csv[at].isEmpty())
                ++at; // the empty line between parts
            EXPECT_EQ(rows, table.rows.size());
            counts << rows;
        }
        EXPECT_EQ(at, csv.size());
        return counts;
    }
};

} // namespace kadrix::test
