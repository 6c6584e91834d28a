/*
 * Builds the fixed-size about dialog. It shows a painted outline of the cabinet, three
 * bold-or-default lines naming the installation, the program version and the package version, a
 * label for the maker's site, and a close button. Each text line gets its geometry before
 * fitlabel::fitText runs, because fitText measures the text against the label's current width.
 * When a parent is given, the dialog is centred over it.
 */
#include "ui/main/aboutbox.h"

#include "ui/fitlabel.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {
QFont tahoma(int px, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The picture: a drawn outline of the drying cabinet with its two chambers.
QPixmap cabinetPicture()
{
    // The pixmap starts transparent, so the dialog's background shows around the drawing. The
    // cabinet outline spans x 60 to 210, and the two chambers sit inside it, 55 px tall each.
    QPixmap pm(233, 169);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawRoundedRect(QRectF(60, 10, 150, 150), 6, 6);
    p.setBrush(QColor(0xFF, 0xC8, 0x80));
    p.drawRect(QRectF(75, 25, 120, 55));
    p.setBrush(QColor(0x88, 0xC4, 0xFF));
    p.drawRect(QRectF(75, 90, 120, 55));
    return pm;
}
} // namespace

const char *const Taprog::kPackageVersion = VOREN8_PACKAGE_VERSION;

Taprog::Taprog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(412, 317);
    setFont(tahoma(11, false));

    auto *Image1 = new QLabel(this);
    // With x at -24, the outline drawn from x 60 in the pixmap appears from x 36 of the dialog.
    Image1->setGeometry(-24, 0, 233, 169);
    Image1->setPixmap(cabinetPicture());

    auto *Label1 = new QLabel(QStringLiteral("Воздушно-тепловая установка ВОРЕН-8-2"), this);
    Label1->setFont(tahoma(16, true));
    Label1->setGeometry(16, 180, 390, 24);
    auto *Label2 = new QLabel(QStringLiteral("Версия программого обеспечения \"%1\"").arg(QLatin1String(kVersion)), this);
    Label2->setFont(tahoma(16, true));
    Label2->setGeometry(16, 212, 390, 24);
    // The version is never cut off, whatever font stands in for Tahoma.
    auto *Label3 = new QLabel(QStringLiteral("Пакет voren8 %1").arg(QLatin1String(kPackageVersion)), this);
    Label3->setObjectName(QStringLiteral("packageVersion"));
    Label3->setGeometry(16, 240, 390, 20);
    // Labels 1 and 2 start at 16 px bold and Label3 at the dialog's 11 px. Each shrinks one pixel
    // at a time, down to 8, until its text fits the 390 px width.
    fitlabel::fitText(Label1);
    fitlabel::fitText(Label2);
    fitlabel::fitText(Label3);
    auto *site = new QLabel(kMakerSiteLabel, this);
    site->setGeometry(237, 145, 170, 20);

    auto *Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setGeometry(166, 270, 80, 28);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // Moves the dialog so its centre lands on the centre of the parent's geometry.
    if (parent)
        move(parent->geometry().center() - rect().center());
}
