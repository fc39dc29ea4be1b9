#include "taboutb.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrix {

QPixmap TAboutB::picture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 64.0;
    p.scale(s, s);

    // Film strip behind the camera.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(2, 40, 60, 18), 2, 2);
    p.setBrush(QColor(235, 235, 235));
    for (int i = 0; i < 7; ++i) {
        p.drawRect(QRectF(5 + i * 8.3, 42, 4, 3));
        p.drawRect(QRectF(5 + i * 8.3, 53, 4, 3));
    }
    // Camera body, lens and flash.
    p.setBrush(QColor(0, 110, 60));
    p.drawRoundedRect(QRectF(8, 14, 48, 30), 5, 5);
    p.drawRoundedRect(QRectF(18, 9, 14, 8), 2, 2);
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(QPointF(32, 29), 11, 11);
    p.setBrush(QColor(30, 50, 90));
    p.drawEllipse(QPointF(32, 29), 8, 8);
    p.setBrush(QColor(140, 180, 240));
    p.drawEllipse(QPointF(29.5, 26.5), 2.5, 2.5);
    p.setBrush(QColor(255, 210, 0));
    p.drawRect(QRectF(46, 18, 6, 4));
    p.end();
    return pm;
}

TAboutB::TAboutB(QWidget *parent) : QDialog(parent)
{
    setObjectName("TAboutB");
    setWindowTitle("About Kadrix");

    auto *panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(picture(64));
    ProductName = new QLabel("КАДРИКС", panel);
    ProductName->setObjectName("ProductName");
    QFont title = ProductName->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.6);
    ProductName->setFont(title);
    Version = new QLabel("Version 1.2", panel);
    Version->setObjectName("Version");
    Copyright = new QLabel("Фотоцентр: заказы, склад, касса и отчёты", panel);
    Copyright->setObjectName("Copyright");
    Comments = new QLabel("Разработано для фотоцентра и его филиалов", panel);
    Comments->setObjectName("Comments");
    Comments->setWordWrap(true);

    auto *grid = new QGridLayout(panel);
    grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Copyright, 2, 0, 1, 2);
    grid->addWidget(Comments, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

} // namespace kadrix
