#include "tinputfile.h"

#include "core/clock.h"
#include "core/dbf/dbffile.h"
#include "core/dbf/dbftable.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "exchange/exchange.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "exchange/exchangelinks.h"
#include "ui/screenlink.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>

namespace kadrix {

TInputFile::TInputFile(QWidget *parent) : QDialog(parent)
{
    setObjectName("TInputFile");
    setWindowTitle("Импорт файлов");

    m_table1 = new DbfTable(this);
    m_table1->setObjectName("Table1");

    m_label1 = new QLabel("Приём данных от 1С Предприятия", this);
    m_label1->setObjectName("Label1");
    QFont bold = m_label1->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    m_label1->setFont(bold);
    QPalette blue = m_label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    m_label1->setPalette(blue);

    m_folderLabel = new QLabel(this);
    m_folderLabel->setObjectName("DirLabel");
    m_directoryListBox1 = new QListWidget(this);
    m_directoryListBox1->setObjectName("DirectoryListBox1");
    m_fileListBox1 = new QListWidget(this);
    m_fileListBox1->setObjectName("FileListBox1");
    m_filterComboBox1 = new QComboBox(this);
    m_filterComboBox1->setObjectName("FilterComboBox1");
    m_filterComboBox1->addItem("Приходная накладная", "in*.*");
    m_filterComboBox1->addItem("Переоценка", "per*.*");
    m_filterComboBox1->addItem("Все файлы", "*.*");

    m_button1 = new QPushButton("Просмотр", this);
    m_button1->setObjectName("Button1");
    m_button2 = new QPushButton("Обработка", this);
    m_button2->setObjectName("Button2");
    m_dbGrid1 = new DBGrid(this);
    m_dbGrid1->setObjectName("DBGrid1");
    m_dbGrid1->setReadOnly(true);
    m_dbGrid1->setDataset(m_table1);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_label1, 0, 0, 1, 3, Qt::AlignHCenter);
    layout->addWidget(m_folderLabel, 1, 0, 1, 2);
    layout->addWidget(m_directoryListBox1, 2, 0);
    layout->addWidget(m_fileListBox1, 2, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);
    buttons->addStretch();
    layout->addLayout(buttons, 2, 2);
    layout->addWidget(m_filterComboBox1, 3, 1);
    layout->addWidget(m_dbGrid1, 4, 0, 1, 3);
    layout->setRowStretch(4, 1);
    resize(760, 560);

    connect(m_button1, &QPushButton::clicked, this, &TInputFile::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TInputFile::Button2Click);
    connect(m_filterComboBox1, &QComboBox::currentIndexChanged, this,
            &TInputFile::FilterComboBox1Change);
    connect(m_directoryListBox1, &QListWidget::itemActivated, this, &TInputFile::folderActivated);
}

TInputFile::~TInputFile() = default;

void TInputFile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TInputFile::FormShow()
{
    QString start = Settings::fotodbase();
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    setFolder(start);
}

void TInputFile::setFolder(const QString &folder)
{
    m_folder = QDir(folder).absolutePath();
    m_folderLabel->setText(QDir::toNativeSeparators(m_folder));
    fillFolders();
    fillFiles();
}

void TInputFile::fillFolders()
{
    m_directoryListBox1->clear();
    QDir dir(m_folder);
    if (!dir.isRoot())
        m_directoryListBox1->addItem("..");
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        m_directoryListBox1->addItem(sub);
}

void TInputFile::fillFiles()
{
    m_fileListBox1->clear();
    const QString mask = m_filterComboBox1->currentData().toString();
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    for (const QString &f : QDir(m_folder).entryList(QDir::Files, QDir::Name))
        if (re.match(f).hasMatch())
            m_fileListBox1->addItem(f);
}

void TInputFile::folderActivated(QListWidgetItem *item)
{
    if (item)
        setFolder(QDir(m_folder).filePath(item->text()));
}

void TInputFile::FilterComboBox1Change()
{
    fillFiles();
}

void TInputFile::Button1Click()
{
    guarded(
        [&] {
            m_table1->close();
            QListWidgetItem *item = m_fileListBox1->currentItem();
            const QString path = item ? QDir(m_folder).filePath(item->text()) : QString();
            m_table1->setTableName(path);
            DbfFile::setLanguageDriver(path, DbfAnsiCyrillic);
            m_table1->open();
        },
        this);
}

void TInputFile::Button2Click()
{
    const SessionState &s = SessionState::current();
    // Lines already staged (by an earlier processing, or by the command line for this
    // operator) are offered first: importing again would replace them.
    int staged = 0;
    if (!guarded([&] { staged = StagedDeliveryLines(s.Session, s.UserId); }, this))
        return;
    if (staged > 0 &&
        Messages::confirm(QString("Строк поставки, ожидающих прихода: %1.\r\nОткрыть их, не "
                                  "загружая файл заново?")
                              .arg(staged),
                          this)) {
        if (guarded([&] { TakeStagedDelivery(s.Session, s.UserId); }, this))
            ScreenLink::exec(ExchangeLinks::Inflow::screen());
        return;
    }
    ImportResult result;
    if (!guarded(
            [&] {
                result = ImportDelivery(
                    DeliveryFile(), {Clock::today(), Clock::time(), s.UserId, s.Kodfil, s.Session});
            },
            this))
        return;
    // A long list is cut on screen; the journal holds it whole.
    constexpr int Shown = 20;
    QStringList notes = result.notes.mid(0, Shown);
    if (result.notes.size() > Shown)
        notes << QString("… и ещё %1 (все записаны в протокол)").arg(result.notes.size() - Shown);
    Messages::notice(notes.isEmpty() ? QString("Обработка произведена")
                                     : "Обработка произведена\r\n" + notes.join("\r\n"),
                     this);
    ScreenLink::exec(ExchangeLinks::Inflow::screen());
}

void TInputFile::done(int result)
{
    guarded([&] { m_table1->close(); }, this);
    QDialog::done(result);
}

} // namespace kadrix
