#include "accessrestore.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "core/password.h"

#include <QSqlQuery>

#include <algorithm>

namespace kadrix::AccessRestore {

namespace {

constexpr int FreeRefusals = 5;
constexpr int LongestDelay = 300;

struct User
{
    QVariant id, kfil;
    QString name, verifier;
    bool admin = false, mayWork = false;
};

QList<User> users()
{
    QList<User> out;
    const QDate today = Clock::today();
    QSqlQuery q = Database::exec(
        "SELECT UserId, UserName, Passw, Kodfil, UserType, Dopusk, Lastdate FROM users");
    while (q.next()) {
        User u;
        u.id = q.value(0);
        u.name = q.value(1).toString();
        u.verifier = q.value(2).toString();
        u.kfil = q.value(3);
        u.admin = q.value(4).toString().trimmed() == "A";
        const QDate last = q.value(6).toDate();
        // As the sign-in decides who may work.
        u.mayWork =
            !q.value(5).isNull() && q.value(5).toBool() && (!last.isValid() || last <= today);
        out << u;
    }
    return out;
}

void journalRefusal(const QVariant &id, const QString &name, const QVariant &kfil,
                    const QString &why)
{
    Transaction t;
    Journal::appendAs(id, name, kfil, Journal::Access, {}, 0, RefusedText + ": " + why);
    t.commit();
}

} // namespace

int refusalsInARow()
{
    // Newest first, through the index by kind and date.
    QSqlQuery q = Database::exec("SELECT Text FROM journal WHERE Kind = ? ORDER BY Data DESC, "
                                 "\"rowid\" DESC LIMIT 64",
                                 {Journal::Access});
    int refusals = 0;
    while (q.next()) {
        const QString text = q.value(0).toString();
        if (text.startsWith(RestoredText))
            break;
        if (text.startsWith(RefusedText))
            ++refusals;
    }
    return refusals;
}

int delaySeconds(int refusals)
{
    if (refusals < FreeRefusals)
        return 0;
    const int doublings = std::min(refusals - FreeRefusals, 9);
    return std::min(1 << doublings, LongestDelay);
}

Outcome restore(const QString &adminName, const QString &password, const QString &userName)
{
    Outcome out;
    out.waited = delaySeconds(refusalsInARow());
    Clock::wait(out.waited);

    const QList<User> all = users();
    const QString admin = foldCase(adminName.trimmed());
    const User *who = nullptr;
    bool named = false;
    for (const User &u : all) {
        if (foldCase(u.name) != admin)
            continue;
        named = true;
        if (Password::verify(u.verifier, password) && u.admin) {
            who = &u;
            break;
        }
    }
    if (!named)
        Password::verifyNone(password); // an unknown name takes as long as a wrong password
    const auto refuse = [&](const QString &why, const QString &told) {
        if (who)
            journalRefusal(who->id, who->name, who->kfil, why);
        else if (named)
            journalRefusal({}, adminName.trimmed(), {}, why);
        else
            journalRefusal({}, Journal::UnknownName, {},
                           why + ", " + Journal::unknownNameText(adminName).toLower());
        out.message = told;
        return out;
    };
    if (!who)
        return refuse("неверное имя администратора или пароль",
                      "wrong administrator name or password; access not restored");
    const bool anyAdminMayWork =
        std::any_of(all.begin(), all.end(), [](const User &u) { return u.admin && u.mayWork; });
    if (!who->mayWork && anyAdminMayWork)
        return refuse("у администратора нет допуска",
                      "the administrator " + who->name +
                          " has no access of their own; another administrator must restore it");
    const QString user = foldCase(userName.trimmed());
    const auto target = std::find_if(all.begin(), all.end(),
                                     [&](const User &u) { return foldCase(u.name) == user; });
    if (target == all.end())
        return refuse("нет пользователя с таким именем (длина " +
                          QString::number(userName.trimmed().size()) + ")",
                      "no user " + userName.trimmed() + "; access not restored");

    Transaction t;
    Database::exec("UPDATE users SET Dopusk = TRUE, Lastdate = ? WHERE UserId = ?",
                   {Clock::today(), target->id});
    Journal::appendAs(who->id, who->name, who->kfil, Journal::Access, {}, 0,
                      QString("%1: пользователь %2, администратор %3 (restore-access)")
                          .arg(RestoredText, target->name, who->name));
    t.commit();
    out.restored = true;
    return out;
}

} // namespace kadrix::AccessRestore
