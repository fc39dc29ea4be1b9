#pragma once

// A second connection to the test's database file, as another program or workstation would
// open it: plain SQLite, none of the engine's hooks. It knows kfold() so that it can write the
// tables whose indexes use it. Given a server's URL (tests on the server), it is a second
// connection to that database, another workstation; exec() then says SQLITE_DONE or
// SQLITE_ERROR.

#include "core/store/database.h"
#include "core/store/serveraddress.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace kadrix::test {

class OtherConnection
{
public:
    explicit OtherConnection(const QString &path)
    {
        if (ServerAddress::isUrl(path)) {
            const ServerAddress a = ServerAddress::parse(path);
            m_name = QString("other%1").arg(quintptr(this));
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", m_name);
            db.setHostName(a.host);
            db.setPort(a.port > 0 ? a.port : 5432);
            db.setDatabaseName(a.name);
            db.setUserName(a.user);
            if (!db.open())
                ADD_FAILURE() << "cannot open the second connection: "
                              << db.lastError().text().toStdString();
            return;
        }
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            ADD_FAILURE() << "cannot open the second connection";
        sqlite3_create_function_v2(m_db, "kfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   fold, nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~OtherConnection()
    {
        if (m_name.isEmpty()) {
            sqlite3_close_v2(m_db);
            return;
        }
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    OtherConnection(const OtherConnection &) = delete;
    OtherConnection &operator=(const OtherConnection &) = delete;

    // Runs one statement with bound values; returns SQLite's result code (SQLITE_DONE or
    // SQLITE_ROW on success).
    int exec(const QString &sql, const QVariantList &values = {})
    {
        if (!m_name.isEmpty()) {
            QSqlQuery q(QSqlDatabase::database(m_name, false));
            bool ran;
            if (values.isEmpty()) {
                ran = q.exec(sql);
            } else {
                ran = q.prepare(sql);
                for (const QVariant &v : values)
                    q.addBindValue(v);
                ran = ran && q.exec();
            }
            return ran ? SQLITE_DONE : SQLITE_ERROR;
        }
        sqlite3_stmt *st = nullptr;
        const QByteArray text = sql.toUtf8();
        int rc = sqlite3_prepare_v2(m_db, text.constData(), -1, &st, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            if (v.isNull() || !v.isValid())
                sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else {
                const QByteArray s = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            }
        }
        rc = sqlite3_step(st);
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(st);
        sqlite3_finalize(st);
        return rc;
    }
    bool ok(const QString &sql, const QVariantList &values = {})
    {
        const int rc = exec(sql, values);
        return rc == SQLITE_DONE || rc == SQLITE_OK;
    }
    sqlite3 *handle() const { return m_db; }

private:
    static void fold(sqlite3_context *ctx, int, sqlite3_value **argv)
    {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const QByteArray folded =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])))
                .toLower()
                .toUtf8();
        sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
    }
    sqlite3 *m_db = nullptr;
    QString m_name; // the server connection's, when it is one
};

} // namespace kadrix::test
