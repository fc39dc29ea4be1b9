/*
 * Reads the address of a PostgreSQL server into its host, port, database name and user, and writes
 * it back as text. isUrl() tells such an address from a file name. parse() checks the parts one
 * after another and stops at the first it does not accept, by an Error raised through refuse().
 */
#include "serveraddress.h"

#include "core/error.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace kadrix {

namespace {

const char *const Form = "postgresql://СЕРВЕР[:ПОРТ]/БАЗА?user=ПОЛЬЗОВАТЕЛЬ";

// The text as a message may show it: without a password, were one given.
QString shown(const QString &url)
{
    QUrl u(url);
    // An address that QUrl cannot split has no password part to remove, so it is left out whole
    // when it has an "@" or the word "password".
    if (!u.isValid())
        return url.contains("password", Qt::CaseInsensitive) || url.contains('@') ? QString() : url;
    u.setPassword({});
    QUrlQuery q(u);
    q.removeAllQueryItems("password");
    u.setQuery(q);
    return u.toString();
}

[[noreturn]] void refuse(const QString &url, const QString &why)
{
    throw Error(QString("Неверный адрес сервера базы данных %1: %2. Ожидается %3.")
                    .arg(shown(url), why, Form));
}

// The host and port part as written ("db:5433"), which QUrl tidies.
QString authorityOf(const QString &url)
{
    // Expects "://" in the text; parse() has checked the scheme by then.
    const int start = url.indexOf("://") + 3;
    int end = start;
    while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#')
        ++end;
    return url.mid(start, end - start);
}

} // namespace

bool ServerAddress::isUrl(const QString &text)
{
    // A scheme of two letters or more: "C:/..." stays a file name.
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+://");
    return scheme.match(text.trimmed()).hasMatch();
}

ServerAddress ServerAddress::parse(const QString &text)
{
    const QString url = text.trimmed();
    if (!url.startsWith("postgresql://", Qt::CaseInsensitive))
        refuse(url, "поддерживается только сервер PostgreSQL");
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid())
        refuse(url, u.errorString());
    if (!u.password().isEmpty() || u.userInfo().contains(':'))
        refuse(url, "пароль в адресе не указывается (он хранится в файле .pgpass или в файле, "
                    "указанном в PGPASSFILE)");
    ServerAddress a;
    a.host = u.host(QUrl::FullyDecoded);
    if (a.host.isEmpty())
        refuse(url, "не указан сервер");
    // 0 stands for no port given. QUrl also reports none for "db:", so the colon left without a
    // number is looked for in the text as written.
    a.port = u.port(0);
    if (a.port < 0 || a.port > 65535 || authorityOf(url).endsWith(':'))
        refuse(url, "неверный порт");
    // The path "/foto" gives "foto"; a missing path or a lone "/" gives an empty name, which is
    // refused.
    a.name = u.path(QUrl::FullyDecoded).mid(1);
    if (a.name.isEmpty() || a.name.contains('/'))
        refuse(url, "не указано имя базы данных");
    a.user = u.userName(QUrl::FullyDecoded);
    const QUrlQuery query(u);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == "user") {
            // The user may stand before the host, in the query or in both, provided the two agree.
            // With neither, user stays empty.
            if (value.isEmpty() || (!a.user.isEmpty() && a.user != value))
                refuse(url, "неверное имя пользователя");
            a.user = value;
        } else if (key == "password") {
            refuse(url, "пароль в адресе не указывается (он хранится в файле .pgpass или в "
                        "файле, указанном в PGPASSFILE)");
        } else {
            refuse(url, QString("неизвестный параметр %1").arg(key));
        }
    }
    if (u.hasFragment())
        refuse(url, "лишняя часть после #");
    return a;
}

QString ServerAddress::toString() const
{
    QUrl u;
    u.setScheme("postgresql");
    u.setHost(host);
    // A port of 0 is left out, so it reads back as not given.
    if (port > 0)
        u.setPort(port);
    u.setPath('/' + name);
    // The user is written in the query even if parse() found it before the host.
    if (!user.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem("user", user);
        u.setQuery(q);
    }
    return u.toString(QUrl::FullyEncoded);
}

} // namespace kadrix
