// `kadrix report` reads the database only: it prints from a copy in a read-only folder and
// leaves it as it was; a file it truly cannot open is named with the reason in plain words.
// The program runs as its own process, as another user where the test runs as root (who may
// write in any folder).

#include "clients/tnakladnavozvfixture.h"
#include "core/store/database.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace kadrix;

namespace {

struct Outcome
{
    int code;
    QString err;
};

class ReportReadOnlyTest : public test::ReturnWaybillDatabase
{
protected:
    void SetUp() override
    {
        KADRIX_FILE_ONLY(); // a copy of the file in a read-only folder
        ReturnWaybillDatabase::SetUp();
        addReturnedSale();
        Database::close();
        // Everyone may pass through the test's folder and write in out/ and home/.
        QFile::setPermissions(filePath(""), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther);
        for (const char *d : {"out", "home", "archive"})
            QDir(filePath("")).mkdir(d);
        for (const char *d : {"out", "home"})
            QFile::setPermissions(filePath(d), QFileDevice::Permissions(0x7777));
        m_archive = filePath("archive/foto.sqlite");
        ASSERT_TRUE(QFile::copy(path(), m_archive));
        QFile::setPermissions(m_archive, QFile::ReadOwner | QFile::ReadOther);
        QFile::setPermissions(filePath("archive"), QFile::ReadOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther);
    }
    void TearDown() override
    {
        QFile::setPermissions(filePath("archive"), QFileDevice::Permissions(0x7700));
        ReturnWaybillDatabase::TearDown();
    }

    Outcome report(const QString &database)
    {
        const QString kadrix = QCoreApplication::applicationDirPath() + "/../kadrix";
        QStringList args{"report",     "TNakladnaVozv", "--param", "kod=42",
                         "--database", database,        "--pdf",   filePath("out/waybill.pdf")};
        QString program = kadrix;
        if (geteuid() == 0) {
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", kadrix} +
                   args;
            program = "setpriv";
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", filePath("home"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    static QByteArray digest(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    }

    QString m_archive;
};

} // namespace

TEST_F(ReportReadOnlyTest, PrintsFromAReadOnlyFolderAndLeavesItAsItWas)
{
    const QByteArray before = digest(m_archive);
    const Outcome r = report(m_archive);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(pdfText(filePath("out/waybill.pdf")).contains("Петров Иван"));
    EXPECT_EQ(digest(m_archive), before);
    EXPECT_EQ(QDir(filePath("archive")).entryList(QDir::Files), QStringList{"foto.sqlite"});
}

TEST_F(ReportReadOnlyTest, AFileThatCannotBeOpenedIsNamedWithTheReason)
{
    QFile junk(filePath("out/junk.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("these are notes, not a database");
    junk.close();
    QFile::copy(path(), filePath("out/secret.sqlite"));
    QFile::setPermissions(filePath("out/secret.sqlite"), QFile::WriteOwner);
    const QList<QPair<QString, QString>> cases = {
        {filePath("out"), "это папка, а не файл базы данных"},
        {filePath("out/junk.sqlite"), "не является базой данных Кадрикс"},
        {filePath("out/secret.sqlite"), "Нет права читать файл"},
        {filePath("out/none.sqlite"), "not found"},
    };
    for (const auto &[file, reason] : cases) {
        const Outcome r = report(file);
        EXPECT_EQ(r.code, 1) << file.toStdString();
        EXPECT_TRUE(r.err.contains(reason)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("I/O")) << r.err.toStdString();
    }
}
