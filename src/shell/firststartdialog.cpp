#include "firststartdialog.h"

#include "core/store/database.h"
#include "core/password.h"
#include "shell/migratedialog.h"
#include "shell/starecho.h"
#include "ui/messages.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrix {

namespace {
// users.UserName holds 20 characters; a longer name would be stored cut and never match.
constexpr int NameLength = 20;
} // namespace

FirstStartDialog::FirstStartDialog(const QString &databasePath, QWidget *parent)
    : QDialog(parent), m_path(databasePath)
{
    setObjectName("FirstStartDialog");
    setWindowTitle("Кадрикс: новая база данных");

    auto *intro =
        new QLabel(QString("База данных не найдена:\n%1\n\nБудет создана новая база. "
                           "Введите имя и пароль администратора: пароль не короче %2 символов "
                           "и не совпадает с именем.")
                       .arg(QDir::toNativeSeparators(databasePath))
                       .arg(Password::AdminMinimumLength),
                   this);
    intro->setWordWrap(true);

    m_name = new QLineEdit(this);
    m_name->setObjectName("AdminName");
    m_name->setMaxLength(NameLength);
    m_password = new QLineEdit(this);
    m_password->setObjectName("AdminPass");
    setStarEcho(m_password);
    m_password2 = new QLineEdit(this);
    m_password2->setObjectName("AdminPass2");
    setStarEcho(m_password2);

    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("OkButton");
    ok->setDefault(true);
    auto *cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelButton");
    cancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(new QLabel("Администратор", this), m_name);
    form->addRow(new QLabel("Пароль", this), m_password);
    form->addRow(new QLabel("Пароль ещё раз", this), m_password2);
    auto *migrate = new QPushButton("Перенести данные из старой программы...", this);
    migrate->setObjectName("MigrateButton");
    migrate->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(migrate);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(ok, &QPushButton::clicked, this, &FirstStartDialog::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(migrate, &QPushButton::clicked, this, &FirstStartDialog::MigrateClick);
}

void FirstStartDialog::MigrateClick()
{
    MigrateDialog move(m_path, this);
    if (move.exec() != QDialog::Accepted)
        return;
    m_migratedAdmin = move.adminName();
    m_migratedPassword = move.adminPassword();
    accept();
}

void FirstStartDialog::OkClick()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        Messages::warning("Введите имя администратора.", this);
        m_name->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        Messages::warning("Введите пароль.", this);
        m_password->setFocus();
        return;
    }
    if (m_password->text() != m_password2->text()) {
        Messages::warning("Пароли не совпадают. Введите пароль ещё раз.", this);
        m_password->clear();
        m_password2->clear();
        m_password->setFocus();
        return;
    }
    const QString problem = Password::adminPasswordProblem(name, m_password->text());
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        m_password->clear();
        m_password2->clear();
        m_password->setFocus();
        return;
    }
    if (guarded([&] { Database::create(m_path, name, m_password->text()); }, this))
        accept();
}

} // namespace kadrix
