#include "password.h"

#include "core/error.h"

#include <sodium.h>

#include <atomic>

namespace kadrix::Password {

namespace {

std::atomic<quint64> g_verifications{0};

// A verifier made like hash()'s, of a random password that was thrown away.
const char *const NoUsersVerifier = "$argon2id$v=19$m=65536,t=2,p=1$9PxW1vk8ch2BoRyt79bL1g$"
                                    "FvS04KfGJ5Feym7Od4k8OyJpR0cvthqU2gWitOlp8aQ";

void ensureInit()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw Error("Не удалось запустить библиотеку шифрования (libsodium).");
}
} // namespace

QString hash(const QString &password)
{
    ensureInit();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: a sign-in takes a fraction of a second on the workstation.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error("Недостаточно памяти для вычисления пароля.");
    return QString::fromLatin1(out);
}

bool verify(const QString &verifier, const QString &password)
{
    ensureInit();
    const QByteArray v = verifier.trimmed().toLatin1();
    if (v.isEmpty() || v.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    ++g_verifications;
    return crypto_pwhash_str_verify(v.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

bool verifyNone(const QString &password)
{
    verify(QString::fromLatin1(NoUsersVerifier), password);
    return false;
}

quint64 verifications()
{
    return g_verifications;
}

QString adminPasswordProblem(const QString &userName, const QString &password)
{
    if (password.size() < AdminMinimumLength)
        return QString("Пароль администратора должен содержать не менее %1 символов.")
            .arg(AdminMinimumLength);
    if (password.compare(userName.trimmed(), Qt::CaseInsensitive) == 0)
        return QString("Пароль администратора не должен совпадать с именем пользователя.");
    return QString();
}

QString passwordProblem(const QString &userName, const QString &password)
{
    if (password.size() < AdminMinimumLength)
        return QString("Пароль должен содержать не менее %1 символов.").arg(AdminMinimumLength);
    if (password.compare(userName.trimmed(), Qt::CaseInsensitive) == 0)
        return QString("Пароль не должен совпадать с именем пользователя.");
    return QString();
}

} // namespace kadrix::Password
