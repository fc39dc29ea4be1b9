// Sign-in on the users table: the time to refuse a name that does not exist and a known name
// with a wrong password. Both run one password verification, so their medians should be
// alike; a gap would tell an outsider which names exist.

#include "core/store/database.h"
#include "core/settings.h"
#include "shell/tformlogin.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kadrix;

namespace {

std::unique_ptr<TFormLogin> g_login;

void refuse(benchmark::State &state, const QString &name)
{
    for (auto _ : state) {
        const TFormLogin::Outcome outcome = g_login->signIn(name, "not-the-password");
        if (outcome != TFormLogin::Outcome::NoMatch)
            state.SkipWithError("the sign-in was not refused");
        benchmark::DoNotOptimize(outcome);
    }
}

void BM_SignInUnknownName(benchmark::State &state)
{
    refuse(state, "nobody");
}

void BM_SignInKnownNameWrongPassword(benchmark::State &state)
{
    refuse(state, "operator7");
}

} // namespace

BENCHMARK(BM_SignInUnknownName)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_SignInKnownNameWrongPassword)->Unit(benchmark::kMillisecond)->Repetitions(9);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("foto.sqlite");
    Settings::setDatabasePath(path);
    // A workstation's users: the administrator and a dozen operators.
    Database::create(path, "admin", "admin-pass", [] {
        const QString verifier =
            Database::scalar("SELECT Passw FROM users WHERE UserId = 1").toString();
        for (int i = 2; i <= 13; ++i)
            Database::exec(
                "INSERT INTO users (UserId, UserName, Passw, UserType, Kodfil, Fio, "
                "Dopusk) VALUES (?, ?, ?, 'U', 1, ?, 1)",
                {i, QString("operator%1").arg(i), verifier, QString("Оператор %1").arg(i)});
    });
    g_login = std::make_unique<TFormLogin>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_login.reset();
    Database::close();
    return 0;
}
