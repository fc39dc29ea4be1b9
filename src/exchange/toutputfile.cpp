#include "toutputfile.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/money.h"
#include "core/settings.h"
#include "exchange/exchange.h"
#include "ui/datepicker.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace kadrix {

TOutputFile::TOutputFile(QWidget *parent) : QDialog(parent)
{
    setObjectName("TOutputFile");
    setWindowTitle("Экспорт файлов");

    auto query = [this](const char *name, const QStringList &sql) {
        auto *q = new Query(this);
        q->setObjectName(name);
        q->setSql(sql);
        return q;
    };
    m_query1 = query("Query1", ExportMovementsSql());
    m_query2 = query("Query2", ExportSalesSql());
    m_query3 = query("Query3", ExportOrdersSql());

    m_label1 = new QLabel("Передача данных  1С Предприятию", this);
    m_label1->setObjectName("Label1");
    QFont heading = m_label1->font();
    heading.setBold(true);
    heading.setPointSize(heading.pointSize() + 2);
    m_label1->setFont(heading);
    QPalette blue = m_label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    m_label1->setPalette(blue);
    m_label2 = new QLabel("За период", this);
    m_label2->setObjectName("Label2");
    QFont bold = m_label2->font();
    bold.setBold(true);
    m_label2->setFont(bold);

    m_dtp1 = new DatePicker(this);
    m_dtp1->setObjectName("DTP1");
    m_dtp2 = new DatePicker(this);
    m_dtp2->setObjectName("DTP2");
    m_button1 = new QPushButton("Передать", this);
    m_button1->setObjectName("Button1");
    m_dbGrid1 = new DBGrid(this);
    m_dbGrid1->setObjectName("DBGrid1");
    m_dbGrid1->setReadOnly(true);
    m_dbGrid1->setDataset(m_query3);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_label1, 0, 0, 1, 6, Qt::AlignHCenter);
    layout->addWidget(m_label2, 1, 0);
    layout->addWidget(new QLabel("С", this), 1, 1, Qt::AlignRight);
    layout->addWidget(m_dtp1, 1, 2);
    layout->addWidget(new QLabel("По", this), 1, 3, Qt::AlignRight);
    layout->addWidget(m_dtp2, 1, 4);
    layout->addWidget(m_button1, 1, 5);
    layout->addWidget(m_dbGrid1, 2, 0, 1, 6);
    layout->setRowStretch(2, 1);
    resize(820, 480);

    connect(m_button1, &QPushButton::clicked, this, &TOutputFile::Button1Click);
}

TOutputFile::~TOutputFile() = default;

void TOutputFile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TOutputFile::FormShow()
{
    m_dtp1->setDate(Clock::today());
    m_dtp2->setDate(Clock::today());
}

void TOutputFile::Button1Click()
{
    const QString folder = Settings::fotodbase();
    if (!Messages::confirm("Вы уверены?",
                           QString("Выгрузка операций с %1 по %2 в папку %3")
                               .arg(shortDateText(m_dtp1->date()), shortDateText(m_dtp2->date()),
                                    QDir::toNativeSeparators(folder)),
                           this))
        return;
    QStringList missing;
    for (const QString &f : {ExportGoodsFile(folder), ExportPhotoFile(folder)})
        if (!QFileInfo(f).isFile())
            missing << QDir::toNativeSeparators(f);
    if (!missing.isEmpty()) {
        if (!Messages::confirm(QString("Не найдены файлы шаблонов для бухгалтерии:\r\n%1\r\n"
                                       "Создать пустые шаблоны?")
                                   .arg(missing.join("\r\n")),
                               this))
            return;
        if (!guarded([&] { CreateExportTemplates(folder); }, this))
            return;
    }
    const QDate from = m_dtp1->date();
    const QDate to = m_dtp2->date();
    if (!guarded(
            [&] {
                ExportOperations(folder, from, to);
                for (Query *q : {m_query1, m_query2, m_query3}) {
                    q->close();
                    q->setParam("d1", from);
                    q->setParam("d2", to);
                    q->open();
                }
                // The orders shown: their prepayment and amount read as money.
                for (const char *money : {"avans", "cena"})
                    if (Field *f = m_query3->findField(money))
                        f->setDisplayFormat(MoneyMask);
            },
            this))
        return;
    Messages::notice("Данные переданы успешно!", this);
}

void TOutputFile::done(int result)
{
    QDialog::done(result);
}

} // namespace kadrix
