#include "migratedialog.h"

#include "core/store/database.h"
#include "core/store/paradoxmigration.h"
#include "core/password.h"
#include "core/settings.h"
#include "shell/starecho.h"
#include "ui/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrix {

namespace {
// users.UserName holds 20 characters.
constexpr int NameLength = 20;
// Findings listed in the dialog; all of them are in the old program to put right.
constexpr int ListedFindings = 30;
} // namespace

MigrateDialog::MigrateDialog(const QString &databasePath, QWidget *parent)
    : QDialog(parent), m_path(databasePath)
{
    setObjectName("MigrateDialog");
    setWindowTitle("Кадрикс: перенос данных из старой программы");

    auto *intro = new QLabel(
        QString("Таблицы старой программы будут перенесены в новую базу данных:\n%1\n\nУкажите "
                "папку таблиц и администратора из старой программы; задайте ему новый пароль "
                "(не короче %2 символов). Другим пользователям пароли задаёт администратор в "
                "списке пользователей. Папка старой программы не изменяется.")
            .arg(QDir::toNativeSeparators(databasePath))
            .arg(Password::AdminMinimumLength),
        this);
    intro->setWordWrap(true);

    m_folder = new QLineEdit(this);
    m_folder->setObjectName("Folder");
    auto *browse = new QPushButton("Обзор...", this);
    browse->setObjectName("BrowseButton");
    browse->setAutoDefault(false);
    m_name = new QLineEdit(this);
    m_name->setObjectName("AdminName");
    m_name->setMaxLength(NameLength);
    m_password = new QLineEdit(this);
    m_password->setObjectName("AdminPass");
    setStarEcho(m_password);
    m_password2 = new QLineEdit(this);
    m_password2->setObjectName("AdminPass2");
    setStarEcho(m_password2);
    m_tablePassword = new QLineEdit(Settings::tablePassword(), this);
    m_tablePassword->setObjectName("TablePass");
    setStarEcho(m_tablePassword);

    m_lines = new QPlainTextEdit(this);
    m_lines->setObjectName("Lines");
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("Progress");
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    m_ok = new QPushButton("Перенести", this);
    m_ok->setObjectName("OkButton");
    m_ok->setDefault(true);
    auto *cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelButton");
    cancel->setAutoDefault(false);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder);
    folderRow->addWidget(browse);
    auto *form = new QFormLayout;
    form->addRow(new QLabel("Папка таблиц", this), folderRow);
    form->addRow(new QLabel("Администратор", this), m_name);
    form->addRow(new QLabel("Новый пароль", this), m_password);
    form->addRow(new QLabel("Пароль ещё раз", this), m_password2);
    form->addRow(new QLabel("Пароль таблиц", this), m_tablePassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_lines, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(640, 520);

    connect(browse, &QPushButton::clicked, this, &MigrateDialog::BrowseClick);
    connect(m_ok, &QPushButton::clicked, this, &MigrateDialog::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString MigrateDialog::adminName() const
{
    return m_name->text().trimmed();
}

QString MigrateDialog::adminPassword() const
{
    return m_password->text();
}

void MigrateDialog::BrowseClick()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, "Папка таблиц старой программы", m_folder->text());
    if (!folder.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(folder));
}

void MigrateDialog::OkClick()
{
    if (m_folder->text().trimmed().isEmpty()) {
        Messages::warning("Укажите папку таблиц старой программы.", this);
        m_folder->setFocus();
        return;
    }
    if (adminName().isEmpty()) {
        Messages::warning("Введите имя администратора.", this);
        m_name->setFocus();
        return;
    }
    if (m_password->text() != m_password2->text()) {
        Messages::warning("Пароли не совпадают. Введите пароль ещё раз.", this);
        m_password->clear();
        m_password2->clear();
        m_password->setFocus();
        return;
    }
    if (const QString problem = Password::adminPasswordProblem(adminName(), m_password->text());
        !problem.isEmpty()) {
        Messages::warning(problem, this);
        m_password->clear();
        m_password2->clear();
        m_password->setFocus();
        return;
    }

    ParadoxMigration::Options o;
    o.folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    o.target = m_path;
    o.adminName = adminName();
    o.adminPassword = m_password->text();
    o.tablePassword = m_tablePassword->text();
    m_lines->clear();
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    // The move runs here, in the window's thread; the lines and the bar are drawn as it goes,
    // while the window takes no input.
    QElapsedTimer drawn;
    drawn.start();
    const auto draw = [&] {
        if (drawn.elapsed() >= 50) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            drawn.restart();
        }
    };
    o.line = [&](const QString &line) {
        m_lines->appendPlainText(line);
        draw();
    };
    o.progress = [&](qint64 done, qint64 total) {
        // The bar counts in thousands beyond what an int holds.
        const int scale = total > 1'000'000'000 ? 1000 : 1;
        m_progress->setRange(0, int(qMax<qint64>(total / scale, 1)));
        m_progress->setValue(int(done / scale));
        draw();
    };
    ParadoxMigration::Result result;
    setEnabled(false);
    const bool ran = guarded([&] { result = ParadoxMigration::run(o); }, this);
    setEnabled(true);
    if (!ran)
        return;
    if (!result.agreed) {
        for (const ParadoxMigration::Finding &f : result.first.mid(0, ListedFindings))
            m_lines->appendPlainText(ParadoxMigration::describe(f));
        if (result.findings > ListedFindings)
            m_lines->appendPlainText(
                QString("... и ещё замечаний: %1").arg(result.findings - ListedFindings));
        Messages::warning(
            result.findings > 0
                ? QString("Данные не перенесены, замечаний: %1 (они в списке). Исправьте их в "
                          "старой программе и повторите перенос.")
                      .arg(result.findings)
                : QString("Данные не перенесены: перенесённое не сошлось с таблицами (в списке)."),
            this);
        return;
    }
    m_progress->setValue(m_progress->maximum());
    if (guarded([&] { Database::open(m_path); }, this))
        accept();
}

} // namespace kadrix
