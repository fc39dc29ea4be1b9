#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kadrix {

// The about box: the program's picture, name and version. OK closes it.
class TAboutB : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutB(QWidget *parent = nullptr);

    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *Comments;
    QPushButton *OKButton;

    // The program's picture, drawn: a camera over a strip of film.
    static QPixmap picture(int size);
};

} // namespace kadrix
