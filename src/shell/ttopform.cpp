#include "ttopform.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/report/reportregistry.h"
#include "core/sessionstate.h"
#include "shell/screens.h"
#include "shell/tformlogin.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kadrix {

namespace {

// The quick buttons' pictures, drawn rather than shipped: a person for the clients, stacked
// boxes for the warehouse.
QIcon clientsIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 40, 90), 1.2));
    p.setBrush(QColor(70, 120, 200));
    p.drawEllipse(QRectF(8, 2, 8, 8));
    QPainterPath body;
    body.moveTo(3, 22);
    body.cubicTo(3, 13, 21, 13, 21, 22);
    body.closeSubpath();
    p.drawPath(body);
    return QIcon(pm);
}

QIcon warehouseIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(90, 55, 15), 1));
    p.setBrush(QColor(205, 150, 80));
    p.drawRect(QRect(2, 12, 9, 9));
    p.drawRect(QRect(12, 12, 9, 9));
    p.drawRect(QRect(7, 2, 9, 9));
    p.setPen(QPen(QColor(90, 55, 15), 1, Qt::DotLine));
    p.drawLine(6, 12, 6, 21);
    p.drawLine(16, 12, 16, 21);
    p.drawLine(11, 2, 11, 11);
    return QIcon(pm);
}

QFrame *panel(const char *name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}

} // namespace

TTopForm::TTopForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("TTopForm");
    setWindowTitle("Кадрикс");
    setWindowState(Qt::WindowMaximized);

    // --- menu -------------------------------------------------------------------------
    m_menu = new QMenuBar(this);
    m_menu->setObjectName("mmZefo");
    setMenuBar(m_menu);

    QMenu *n1 = addSubmenu("N1", "&Клиенты");
    QAction *n2 = addItem(n1, "N2", "&Работа с клиентами");
    n2->setShortcut(QKeySequence(Qt::Key_F2));
    n2->setShortcutContext(Qt::WindowShortcut);
    QAction *changeUser = addItem(n1, "NChangeUser", "Сменить пользователя");
    QAction *n4 = addItem(n1, "N4", "Вы&ход");

    QAction *n5 = m_menu->addAction("&Склад");
    n5->setObjectName("N5");

    QMenu *n8 = addSubmenu("N8", "Документы");
    QAction *n18 = addItem(n8, "N18", "Остатки по складу");
    QAction *n19 = addItem(n8, "N19", "Отчёт по отпечатанным фото");
    QAction *n20 = addItem(n8, "N20", "Отчёт по проданным товарам");
    QAction *n21 = addItem(n8, "N21", "Неоплаченные товары");
    QAction *n22 = addItem(n8, "N22", "Неоплаченные фото");
    QAction *n23 = addItem(n8, "N23", "<<< СВОДНЫЙ ОТЧЁТ >>>");
    QAction *nObzor = addItem(n8, "NObzor", "Обзор");

    QMenu *n9 = addSubmenu("N9", "Справочники");
    QAction *n3 = addItem(n9, "N3", "Типы и тарифы &фотографий");
    QAction *n6 = addItem(n9, "N6", "Скидки");
    QAction *n7 = addItem(n9, "N7", "Филиалы");
    QAction *n13 = addItem(n9, "N13", "Банковские реквизиты");
    QAction *n14 = addItem(n9, "N14", "Показания счётчика");
    QAction *n15 = addItem(n9, "N15", "Настройка системы подарков");
    QAction *n17 = addItem(n9, "N17", "Общий справочник");
    QAction *n24 = addItem(n9, "N24", "Типы клиентов");

    QMenu *n10 = addSubmenu("N10", "Администратор");
    QAction *n11 = addItem(n10, "N11", "Пользователи");
    QAction *n12 = addItem(n10, "N12", "Протокол");
    QAction *n16 = addItem(n10, "N16", "Расход по кассе");

    QAction *about1 = m_menu->addAction("About");
    about1->setObjectName("About1");

    // --- panels -------------------------------------------------------------------------
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_paTop = panel("PaTop", central);
    m_paTop->setFixedHeight(30);
    m_paTop->setFrameShape(QFrame::StyledPanel);
    auto *top = new QHBoxLayout(m_paTop);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(2);
    m_speedButton1 = new QToolButton(m_paTop);
    m_speedButton1->setObjectName("SpeedButton1");
    m_speedButton1->setToolTip("Работа с клиентами");
    m_speedButton1->setIcon(clientsIcon());
    m_speedButton2 = new QToolButton(m_paTop);
    m_speedButton2->setObjectName("SpeedButton2");
    m_speedButton2->setToolTip("Работа со складом");
    m_speedButton2->setIcon(warehouseIcon());
    for (QToolButton *b : {m_speedButton1, m_speedButton2}) {
        b->setAutoRaise(true);
        b->setFixedSize(26, 26);
        b->setIconSize(QSize(22, 22));
        top->addWidget(b);
    }
    top->addStretch();

    m_paMiddle = panel("PaMiddle", central);
    m_paMiddle->setAutoFillBackground(true);
    QPalette green = m_paMiddle->palette();
    green.setColor(QPalette::Window, QColor(0, 128, 0));
    m_paMiddle->setPalette(green);

    m_paBottom = panel("PaBottom", central);
    m_paBottom->setFixedHeight(30);
    auto *bottom = new QHBoxLayout(m_paBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    m_status = new QStatusBar(m_paBottom);
    m_status->setObjectName("StZefo");
    m_status->setSizeGripEnabled(false);
    const char *const texts[] = {"Status:", "User:", "Version: 1.2"};
    const int widths[] = {275, 150, 150};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(texts[i], m_status);
        m_panels[i]->setFixedWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_status->addWidget(m_panels[i]);
    }
    bottom->addWidget(m_status);

    layout->addWidget(m_paTop);
    layout->addWidget(m_paMiddle, 1);
    layout->addWidget(m_paBottom);
    setCentralWidget(central);

    // --- commands -----------------------------------------------------------------------
    connect(n2, &QAction::triggered, this, &TTopForm::N2Click);
    connect(m_speedButton1, &QToolButton::clicked, this, &TTopForm::N2Click);
    connect(n4, &QAction::triggered, this, &TTopForm::N4Click);
    connect(changeUser, &QAction::triggered, this, &TTopForm::NChangeUserClick);
    connect(n5, &QAction::triggered, this, &TTopForm::N5Click);
    connect(m_speedButton2, &QToolButton::clicked, this, &TTopForm::N5Click);
    connect(n19, &QAction::triggered, this, &TTopForm::N19Click);
    connect(n23, &QAction::triggered, this, &TTopForm::N23Click);
    connect(nObzor, &QAction::triggered, this, [this] { openScreen("TfmObzor"); });
    connect(n3, &QAction::triggered, this, &TTopForm::N3Click);
    connect(n6, &QAction::triggered, this, &TTopForm::N6Click);
    connect(n7, &QAction::triggered, this, &TTopForm::N7Click);
    connect(n13, &QAction::triggered, this, &TTopForm::N13Click);
    connect(n14, &QAction::triggered, this, &TTopForm::N14Click);
    connect(n15, &QAction::triggered, this, &TTopForm::N15Click);
    connect(n17, &QAction::triggered, this, &TTopForm::N17Click);
    connect(n24, &QAction::triggered, this, &TTopForm::N24Click);
    connect(n11, &QAction::triggered, this, &TTopForm::N11Click);
    connect(n16, &QAction::triggered, this, &TTopForm::N16Click);
    connect(n12, &QAction::triggered, this, [this] { openScreen("TfmJournal"); });
    connect(about1, &QAction::triggered, this, &TTopForm::About1Click);

    // Each command is enabled only while its screen is part of the program.
    m_commands = {
        {n2, "TfmKlient"},   {m_speedButton1, "TfmKlient"},
        {n5, "TfmSklad"},    {m_speedButton2, "TfmSklad"},
        {n19, "TfmDate"},    {n23, "TfmSvodRep"},
        {n3, "TfmGuide"},    {n6, "TfmGuide"},
        {n7, "TfmGuide"},    {n13, "TfmGuide"},
        {n14, "TfmGuide"},   {n15, "TfmGuide"},
        {n17, "TfmGuide"},   {n24, "TfmGuide"},
        {n11, "TUsersForm"}, {n16, "Tfmrasxk"},
        {n12, "TfmJournal"}, {about1, "TAboutB"},
    };
    m_commands += {{nObzor, "TfmObzor"}};
    connect(n18, &QAction::triggered, this, &TTopForm::N18Click);
    connect(n20, &QAction::triggered, this, &TTopForm::N20Click);
    connect(n21, &QAction::triggered, this, &TTopForm::N21Click);
    connect(n22, &QAction::triggered, this, &TTopForm::N22Click);
    // The list reports are enabled once their layouts are registered.
    m_commands += {{n18, "TSkladOst", true},
                   {n20, "TProdRep", true},
                   {n21, "TNeoplTovRep", true},
                   {n22, "Tneoplfotorep", true}};
    updateCommands();
}

TTopForm::~TTopForm() = default;

QAction *TTopForm::addItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

QMenu *TTopForm::addSubmenu(const char *name, const QString &caption)
{
    QMenu *menu = m_menu->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

QString TTopForm::statusPanelText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

void TTopForm::updateCommands()
{
    for (const Command &c : std::as_const(m_commands)) {
        const bool on =
            c.report ? ReportRegistry::find(c.screen) != nullptr : Screens::exists(c.screen);
        if (auto *action = qobject_cast<QAction *>(c.control))
            action->setEnabled(on);
        else if (auto *widget = qobject_cast<QWidget *>(c.control))
            widget->setEnabled(on);
    }
}

void TTopForm::FormShow()
{
    const SessionState &session = SessionState::current();
    m_panels[1]->setText("User: " + session.LoginName);
    m_panels[0]->setText("Status: " + session.UserType);
    // Screens created after this window at start-up exist by now.
    updateCommands();
    const bool ordinaryUser = session.UserType == "U";
    const QList<QAction *> bar = m_menu->actions();
    bar.at(3)->setEnabled(!ordinaryUser); // "Справочники"
    bar.at(4)->setEnabled(!ordinaryUser); // "Администратор"
}

void TTopForm::FormClose()
{
    if (QWidget *login = Screens::find("TFormLogin"))
        login->close();
}

void TTopForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TTopForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    FormClose();
}

void TTopForm::openScreen(const QString &name)
{
    if (QWidget *screen = Screens::find(name))
        showModal(screen);
}

void TTopForm::openGuide(const QString &heading, const QString &tableFile)
{
    QWidget *guide = Screens::find("TfmGuide");
    if (!guide)
        return;
    guarded(
        [&] {
            auto *label = guide->findChild<QLabel *>("Label1");
            auto *table = guide->findChild<Table *>("Table");
            if (!label || !table)
                throw Error("TfmGuide: нет заголовка Label1 или таблицы Table.");
            table->close(); // the file name is set on a closed table
            table->setTableName(tableFile);
            label->setText(heading);
            showModal(guide);
        },
        this);
}

void TTopForm::N2Click()
{
    openScreen("TfmKlient");
}

void TTopForm::N4Click()
{
    close();
}

void TTopForm::NChangeUserClick()
{
    auto *login = Screens::find<TFormLogin>("TFormLogin");
    if (!login)
        return;
    // Whatever is still shown goes as it goes when the program ends.
    for (const QString &name : Screens::created()) {
        QWidget *screen = Screens::find(name);
        if (screen && screen != this && screen != login && screen->isVisible())
            screen->close();
    }
    hide();
    login->signInAgain();
}

void TTopForm::N5Click()
{
    openScreen("TfmSklad");
}

void TTopForm::N19Click()
{
    openScreen("TfmDate");
}

void TTopForm::N23Click()
{
    openScreen("TfmSvodRep");
}

void TTopForm::N3Click()
{
    openGuide("Типы и тарифы фотографий", "ttfoto.db");
}

void TTopForm::N6Click()
{
    openGuide("Скидки", "bonus.db");
}

void TTopForm::N7Click()
{
    openGuide("Филиалы", "filials.db");
}

void TTopForm::N13Click()
{
    openGuide("Банковские реквизиты", "bankrek.db");
}

void TTopForm::N14Click()
{
    openGuide("Показания счётчика", "counter.db");
}

void TTopForm::N15Click()
{
    openGuide("Настройка системы подарков", "present.db");
}

void TTopForm::N17Click()
{
    openGuide("Общий справочник", "genguide.db");
}

void TTopForm::N24Click()
{
    openGuide("Типы клиентов", "typekl.db");
}

void TTopForm::previewReport(const QString &layout, const QVariantHash &parameters)
{
    const ReportEntry *entry = ReportRegistry::find(layout);
    if (!entry)
        return;
    guarded(
        [&] {
            // The layout opens its query, runs and closes it; the pages are previewed after.
            const ReportDocument document = entry->render(parameters, QString());
            ReportPreview::preview(document, *entry, parameters, this);
        },
        this);
}

void TTopForm::N18Click()
{
    previewReport("TSkladOst");
}

void TTopForm::N20Click()
{
    // Always the current day only.
    previewReport("TProdRep", {{"dd", Clock::today()}});
}

void TTopForm::N21Click()
{
    previewReport("TNeoplTovRep");
}

void TTopForm::N22Click()
{
    previewReport("Tneoplfotorep");
}

void TTopForm::N11Click()
{
    auto *login = Screens::find<TFormLogin>("TFormLogin");
    QWidget *users = Screens::find("TUsersForm");
    if (!login || !users)
        return;
    Table *table = login->tableUsers();
    if (!guarded([&] { table->open(); }, this))
        return;
    showModal(users);
    // The editor closes the table when it goes; make sure of it on every way out.
    guarded([&] { table->close(); }, this);
}

void TTopForm::N16Click()
{
    openScreen("Tfmrasxk");
}

void TTopForm::About1Click()
{
    openScreen("TAboutB");
}

} // namespace kadrix
