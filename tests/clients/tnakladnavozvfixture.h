#pragma once

// A fresh database in a temporary folder with one returned sale and its return waybill, for
// the tests of the return waybill and of the command that prints it (on the test server with
// KADRIX_TEST_STORE=server, see support/teststore.h).

#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/settings.h"
#include "support/teststore.h"

#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kadrix::test {

class ReturnWaybillDatabase : public ::testing::Test
{
protected:
    static QDate today() { return QDate(2026, 3, 16); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::resetOverrides();
        Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        m_path = testDatabase(m_dir, m_server);
        if (m_path.isEmpty())
            GTEST_SKIP() << NoTestServer;
        Settings::setDatabasePath(m_path);
        Clock::set(QDateTime(today(), QTime(11, 30, 0)));
        Database::create(m_path, "admin", "secret");
    }

    void TearDown() override
    {
        if (Database::isOpen())
            Database::close();
        m_server.drop();
        Clock::set({});
        Settings::resetOverrides();
    }

    // A client, a goods card, a paid sale of 2 items at 10.00 for 20.00 that was returned
    // today, and the waybill row the return wrote for it.
    void addReturnedSale(int ko = 42, int nnak = 7, const QString &words = AmountInWords(20))
    {
        Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (?, ?, 'S')",
                       {5, "Петров Иван"});
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro, Summa) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       {"F001", "Фотоальбом", "шт", 5, 10.0, 50.0});
        Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Cena, Kol, "
                       "Summa, Podarok, Kbonus, Avans, Dataopl, Back, Databack, Realis) "
                       "VALUES (?, ?, ?, FALSE, TRUE, ?, ?, ?, ?, FALSE, 1, 0, ?, TRUE, ?, FALSE)",
                       {5, "F001", ko, today(), 10.0, 2, 20.0, today(), today()});
        Database::exec("INSERT INTO naklvozv (Ko, Nnak, Sumstr, Tip, Prim, Data) "
                       "VALUES (?, ?, ?, 'R', 'Возврат товара', ?)",
                       {ko, nnak, words, today()});
    }

    // The text of a PDF as pdftotext reads it, line by line as the page shows it.
    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString("pdftotext failed: ") + p.readAllStandardError();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    ScratchServerDatabase m_server;
    QString m_path;
};

// True when every text appears in haystack, each after the one before it.
inline ::testing::AssertionResult appearInOrder(const QString &haystack, const QStringList &texts)
{
    qsizetype from = 0;
    for (const QString &t : texts) {
        const qsizetype at = haystack.indexOf(t, from);
        if (at < 0)
            return ::testing::AssertionFailure()
                   << "\"" << t.toStdString() << "\" missing after position " << from << " in:\n"
                   << haystack.toStdString();
        from = at + t.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace kadrix::test
