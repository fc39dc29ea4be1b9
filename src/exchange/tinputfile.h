#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kadrix {

class DBGrid;
class DbfTable;

// "Импорт файлов": browsing and viewing the accounting system's dBase files, and processing
// its goods delivery into the staging lines of the inflow screen.
//
// The folder and file choosers start at the exchange folder (fotodbase) each time the screen
// opens; the file list shows the folder's files that match the chosen mask. "Просмотр" marks
// the chosen file as ANSI Cyrillic in its header (in place) and shows its rows as they are.
// "Обработка" first offers the delivery lines already waiting for this session or its operator
// (staged by the command line), with their count: taken, they open on the inflow screen as
// they are. Otherwise it always reads input1C from the zefodbase folder, whatever the lists
// show: it refills the session's buffer and staging lines in one transaction, says "Обработка
// произведена" (with the names and units it shortened, and a code page warning) and opens the
// inflow screen "TfmInPrix" modally on the lines. Errors are shown in the standard
// error box; a failed processing leaves both tables as they were and opens nothing.
class TInputFile : public QDialog
{
    Q_OBJECT
public:
    explicit TInputFile(QWidget *parent = nullptr);
    ~TInputFile() override;

    DbfTable *Table1() const { return m_table1; } // the file shown
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);

public Q_SLOTS:
    void FormShow();
    void Button1Click(); // "Просмотр"
    void Button2Click(); // "Обработка"
    void FilterComboBox1Change();

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFolders();
    void fillFiles();
    void folderActivated(QListWidgetItem *item);

    QString m_folder;
    DbfTable *m_table1;
    QLabel *m_label1;
    QLabel *m_folderLabel;
    QListWidget *m_directoryListBox1;
    QListWidget *m_fileListBox1;
    QComboBox *m_filterComboBox1;
    QPushButton *m_button1;
    QPushButton *m_button2;
    DBGrid *m_dbGrid1;
};

} // namespace kadrix
