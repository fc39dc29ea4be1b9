#include "tusersform.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/password.h"
#include "core/sessionstate.h"
#include "shell/screens.h"
#include "shell/starecho.h"
#include "shell/tformlogin.h"
#include "ui/datacontrols.h"
#include "ui/dbgrid.h"
#include "ui/dbnavigator.h"
#include "ui/messages.h"
#include "ui/unsavededits.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>

namespace kadrix {

namespace {

const QColor Shaded(226, 232, 240);

// Asks for a typed password once more, starred; the text typed, or nothing when cancelled.
std::optional<QString> repeatedPassword(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName("PasswordRepeat");
    dialog.setWindowTitle("Пароль");
    auto *label = new QLabel("Повторите пароль:", &dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName("EditRepeat");
    setStarEcho(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

bool isActiveAdmin(const QString &type, bool dopusk)
{
    return type.trimmed() == QLatin1String("A") && dopusk;
}

} // namespace

TUsersForm::TUsersForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("TUsersForm");
    setWindowTitle("Пользователи");
    resize(960, 420);

    auto *heading = new QLabel("Пользователи программы", this);
    heading->setObjectName("Label1");
    heading->setAlignment(Qt::AlignCenter);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    heading->setFont(big);

    DBGUser = new DBGrid(this);
    DBGUser->setObjectName("DBGUser");
    DBGUser->addColumn("UserId", "№");
    DBGridColumn *userName = DBGUser->addColumn("UserName", "Имя");
    // A name longer than the field would be stored cut and could never sign in: it is
    // refused whole with a message, not cut by the editor as it is typed or pasted.
    userName->onEditorCreated = [](QWidget *editor) {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(32767);
    };
    userName->onSetText = [this](const QString &typed) {
        Field *field = m_table->fieldByName("UserName");
        const QString name = typed.trimmed();
        if (field->size() > 0 && name.size() > field->size())
            throw Error(QString("Имя пользователя \"%1\" длиннее %2 символов: войти под "
                                "ним было бы нельзя. Введите имя короче.")
                            .arg(name)
                            .arg(field->size()));
        field->setEditText(typed);
    };
    DBGridColumn *password = DBGUser->addColumn("Passw", "Пароль", 110);
    password->setPasswordEditor(true);
    password->onGetText = [this](int row) {
        const bool typed =
            m_typedLength > 0 && m_table && m_table->isEditing() && row == DBGUser->currentRow();
        return typed ? QString(m_typedLength, QLatin1Char('*')) : QString();
    };
    password->onEditText = [] { return QString(); };
    password->onSetText = [this](const QString &typed) { setPassword(typed); };
    password->onEditorCreated = [](QWidget *editor) {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            setStarEcho(line);
    };
    DBGridColumn *type = DBGUser->addColumn("UserType", "Тип (A-админ./U-юзер)");
    type->setPickList({"A", "U"}, {"администратор", "пользователь"});
    type->setColor(Shaded);
    DBGUser->addColumn("Kodfil", "Филиал")->setColor(Shaded);
    DBGUser->addColumn("Fio", "ФИО");
    DBGUser->addColumn("Dopusk", "Допуск(T/F)");
    DBGUser->addColumn("Lastdate", "Дата посл. раб. дня");

    DBNavigator1 = new DBNavigator(this);
    DBNavigator1->setObjectName("DBNavigator1");

    bbOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    bbOk->setObjectName("bbOk");
    bbOk->setDefault(true);
    bbCancel =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    bbCancel->setObjectName("bbCancel");
    bbCancel->setAutoDefault(false);
    connect(bbOk, &QPushButton::clicked, this, &TUsersForm::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TUsersForm::bbCancelClick);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1, 3);
    bottom->addStretch(1);
    bottom->addWidget(bbOk);
    bottom->addWidget(bbCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(DBGUser, 1);
    layout->addLayout(bottom);
}

TUsersForm::~TUsersForm()
{
    // Leave the sign-in screen's table as it was found.
    if (m_table && m_hooked) {
        m_table->beforePost = m_prevBeforePost;
        m_table->beforeDelete = m_prevBeforeDelete;
        m_table->whileWriting = m_prevWhileWriting;
    }
}

void TUsersForm::setTable(kadrix::Table *users)
{
    if (m_table == users)
        return;
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = users;
    DBGUser->setDataset(users);
    DBNavigator1->setDataset(users);
    delete m_unsaved;
    m_unsaved = nullptr;
    if (users) {
        connect(users, &Dataset::stateChanged, this, &TUsersForm::onStateChanged);
        startNewRowsInFirstColumn(DBGUser);
        m_unsaved = new UnsavedEdits(this, {users});
    }
}

void TUsersForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TUsersForm::FormShow()
{
    if (!m_table) {
        if (auto *login = Screens::find<TFormLogin>("TFormLogin"))
            setTable(login->tableUsers());
    }
    if (m_table && !m_hooked) {
        // The checks belong to this editor: they hold while it is shown and go with it.
        m_prevBeforePost = m_table->beforePost;
        m_prevBeforeDelete = m_table->beforeDelete;
        m_table->beforePost = [this](Dataset &ds) {
            if (m_prevBeforePost)
                m_prevBeforePost(ds);
            checkPost(ds);
        };
        m_table->beforeDelete = [this](Dataset &ds) {
            if (m_prevBeforeDelete)
                m_prevBeforeDelete(ds);
            checkDelete(ds);
        };
        // Every change of a user goes into the journal with it (never the password).
        m_prevWhileWriting = m_table->whileWriting;
        m_table->whileWriting = [](Dataset &ds, Dataset::Write w) {
            const char *verb = w == Dataset::Write::Insert   ? "добавлен"
                               : w == Dataset::Write::Update ? "изменён"
                                                             : "удалён";
            Journal::append(Journal::UserChange, {}, 0,
                            QString("Пользователь %1 (%2): %3")
                                .arg(ds.fieldByName("UserName")->asString(),
                                     ds.fieldByName("UserType")->asString(),
                                     QString::fromUtf8(verb)));
        };
        m_hooked = true;
    }
    m_typedLength = 0;
    onStateChanged();
    DBGUser->setFocus();
}

void TUsersForm::bbOkClick()
{
    if (m_table && m_table->isEditing()) {
        if (!DataControls::updateRecord(m_table))
            return; // the cell keeps the refused text for correction
        if (m_table->state() == Dataset::State::Insert && !m_table->isModified()) {
            // A new row nobody typed into is no user to be checked and stored.
            guarded([&] { m_table->cancel(); }, this);
        } else if (!DataControls::post(m_table, this)) {
            return; // the row stays in edit with the engine's message shown
        }
    }
    accept();
}

void TUsersForm::bbCancelClick()
{
    QDialog::reject(); // Cancel is the operator's word: the row is dropped
}

void TUsersForm::reject()
{
    if (m_unsaved && !m_unsaved->mayClose())
        return;
    QDialog::reject();
}

void TUsersForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TUsersForm::FormClose()
{
    DBGUser->hideEditor();
    if (m_table) {
        if (m_table->isEditing())
            guarded([&] { m_table->cancel(); }, this);
        guarded([&] { m_table->close(); }, this);
        if (m_hooked) {
            m_table->beforePost = m_prevBeforePost;
            m_table->beforeDelete = m_prevBeforeDelete;
            m_prevBeforePost = nullptr;
            m_prevBeforeDelete = nullptr;
            m_hooked = false;
        }
    }
    m_typedLength = 0;
    m_typedPassword.clear();
}

void TUsersForm::setPassword(const QString &typed)
{
    if (typed.isEmpty())
        return; // nothing typed: the row keeps its verifier
    // A password typed wrong once would lock its user out: it is typed twice.
    const std::optional<QString> again = repeatedPassword(this);
    if (!again)
        throw Error("Пароль не изменён: он не был повторён.");
    if (*again != typed)
        throw Error("Пароли не совпадают. Введите пароль ещё раз.");
    m_table->fieldByName("Passw")->setValue(Password::hash(typed));
    m_typedLength = int(typed.size());
    m_typedPassword = typed;
}

void TUsersForm::onStateChanged()
{
    if (!m_table)
        return;
    switch (m_table->state()) {
    case Dataset::State::Edit:
        m_originalKnown = true;
        m_originalUserId = m_table->fieldByName("UserId")->value();
        m_originalActiveAdmin = isActiveAdmin(m_table->fieldByName("UserType")->asString(),
                                              m_table->fieldByName("Dopusk")->asBoolean());
        m_originalLastdate = m_table->fieldByName("Lastdate")->asDate();
        m_originalKodfil = m_table->fieldByName("Kodfil")->value();
        m_originalType = m_table->fieldByName("UserType")->asString().trimmed();
        break;
    case Dataset::State::Insert:
        m_originalKnown = false;
        m_originalUserId = QVariant();
        m_originalActiveAdmin = false;
        m_originalLastdate = QDate();
        m_originalKodfil = QVariant();
        m_originalType.clear();
        break;
    default:
        m_typedLength = 0;
        m_typedPassword.clear();
        break;
    }
}

int TUsersForm::activeAdministrators() const
{
    return Database::scalar("SELECT COUNT(*) FROM users WHERE UserType = 'A' AND Dopusk = TRUE")
        .toInt();
}

void TUsersForm::checkPost(Dataset &users)
{
    Field *id = users.fieldByName("UserId");
    Field *name = users.fieldByName("UserName");
    Field *type = users.fieldByName("UserType");
    Field *dopusk = users.fieldByName("Dopusk");

    if (name->asString().trimmed().isEmpty())
        throw Error("Введите имя пользователя.");
    if (type->asString().trimmed().isEmpty())
        type->setValue("U"); // no rights unless they are given
    const QString userType = type->asString().trimmed();
    if (userType != "A" && userType != "U")
        throw Error("Тип пользователя должен быть \"A\" (администратор) или \"U\" (пользователь).");
    if (dopusk->isNull())
        dopusk->setValue(false); // the sign-in could not judge an empty access flag
    if (id->isNull())
        id->setValue(Database::scalar("SELECT COALESCE(MAX(UserId), 0) + 1 FROM users").toInt());
    const int sameId =
        Database::scalar("SELECT COUNT(*) FROM users WHERE UserId = ?", {id->asInteger()}).toInt();
    const bool ownId = m_originalKnown && m_originalUserId.isValid() &&
                       m_originalUserId.toInt() == id->asInteger();
    if (sameId > (ownId ? 1 : 0))
        throw Error(QString("Пользователь с номером %1 уже есть.").arg(id->asInteger()));

    // The sign-in compares names without regard to letter case: one name, one user.
    const int sameName =
        Database::scalar("SELECT COUNT(*) FROM users WHERE kfold(UserName) = kfold(?) AND "
                         "(CAST(? AS INTEGER) IS NULL OR UserId <> ?)",
                         {name->asString().trimmed(), m_originalUserId, m_originalUserId})
            .toInt();
    if (sameName > 0)
        throw Error(
            QString("Пользователь с именем \"%1\" уже есть.").arg(name->asString().trimmed()));
    Field *kodfil = users.fieldByName("Kodfil");
    const bool branchSet = !m_originalKnown || kodfil->value() != m_originalKodfil;
    if (branchSet && !kodfil->isNull() &&
        Database::scalar("SELECT COUNT(*) FROM filials WHERE Kfil = ?", {kodfil->value()})
                .toInt() == 0)
        throw Error(QString("Филиала %1 нет в справочнике филиалов (поле Филиал).")
                        .arg(kodfil->asString()));
    // Only a typed password can be judged (the stored one is a verifier): a user made an
    // administrator is given one.
    if (userType == "A" && m_originalType != "A" && m_typedPassword.isEmpty())
        throw Error("Администратору нужен свой пароль не короче 8 символов: введите его в поле "
                    "пароля.");
    // Every user's password follows the administrator's rule; a stored one, weak or not, keeps
    // working until it is changed.
    if (!m_originalKnown && m_typedPassword.isEmpty() && users.fieldByName("Passw")->isNull())
        throw Error("Новому пользователю нужен пароль не короче 8 символов: введите его в поле "
                    "пароля.");
    if (!m_typedPassword.isEmpty()) {
        const QString problem =
            userType == "A" ? Password::adminPasswordProblem(name->asString(), m_typedPassword)
                            : Password::passwordProblem(name->asString(), m_typedPassword);
        if (!problem.isEmpty())
            throw Error(problem);
    }

    // The sign-in takes a last working day after today for a clock set back and withdraws the
    // user's access for good: such a date is never typed in by mistake.
    const QDate lastdate = users.fieldByName("Lastdate")->asDate();
    if (lastdate.isValid() && lastdate != m_originalLastdate && lastdate > Clock::today())
        throw Error("Дата последнего рабочего дня не может быть позже сегодняшней: "
                    "пользователь потеряет допуск к работе.");

    const bool stillActive = isActiveAdmin(userType, dopusk->asBoolean());
    if (m_originalActiveAdmin && !stillActive) {
        const SessionState &session = SessionState::current();
        if (session.signedIn && m_originalUserId.isValid() &&
            m_originalUserId.toInt() == session.UserId)
            throw Error("Нельзя снять допуск или права администратора со своей учётной записи.");
        if (activeAdministrators() - 1 <= 0)
            throw Error("Нельзя лишить допуска или прав последнего администратора с допуском "
                        "к работе.");
    }
}

void TUsersForm::checkDelete(Dataset &users)
{
    const SessionState &session = SessionState::current();
    const int id = users.fieldByName("UserId")->asInteger();
    if (session.signedIn && !users.fieldByName("UserId")->isNull() && id == session.UserId)
        throw Error("Нельзя удалить свою собственную учётную запись.");
    if (isActiveAdmin(users.fieldByName("UserType")->asString(),
                      users.fieldByName("Dopusk")->asBoolean()) &&
        activeAdministrators() - 1 <= 0)
        throw Error("Нельзя удалить последнего администратора с допуском к работе.");
}

} // namespace kadrix
