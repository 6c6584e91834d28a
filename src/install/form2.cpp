/*
 * Builds and runs the frameless menu window: a fixed-size form over a generated background, with a
 * logo, a heading, four main buttons and a list panel that takes their place. The constructor
 * creates every child at fixed coordinates and wires the buttons. FormCreate then lays the
 * background, cuts the window's shape from it, spaces the main buttons and centres the window.
 * Clicks go to MediumActions; showList keeps the shown folder list in shownList_ so a
 * double-clicked row maps back to its entry, and report turns a failed action into a message.
 */
#include "install/form2.h"

#include "install/artwork.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

namespace install {

namespace {

// The fixed client size; the background picture and FormCreate's layout both follow it.
constexpr int kClientWidth = 396;
constexpr int kClientHeight = 563;
const QColor kFormColour(0x7D, 0xAA, 0xEE);   // 15641213
const QColor kTitleColour(0xD7, 0xD7, 0x00);  // 55255
const QColor kLabel1Colour(0x15, 0x1C, 0x55); // 5577749
const QColor kListColour(0xA7, 0xB1, 0xC2);   // 12759463

// The face is requested by name; where the system lacks it Qt substitutes another, which
// fitWrappedText allows for.
QFont tahoma(int pointSize, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QCommandLinkButton *commandLink(const QString &text, QWidget *parent)
{
    auto *b = new QCommandLinkButton(text, parent);
    b->setFont(tahoma(12, true));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The heading keeps its whole sentence: where the system's substitute for
// Tahoma is wider, the font shrinks until the wrapped text fits the box.
void fitWrappedText(QLabel *label, int largestPointSize)
{
    QFont f = label->font();
    // Tries each size from the largest down; when none fits, the loop ends with the font at 7
    // points, the last size set. Example: a 72-pixel-high box keeps 15 points only if the wrapped
    // text needs at most 72 pixels.
    for (int size = largestPointSize; size >= 7; --size) {
        f.setPointSize(size);
        const QRect needed = QFontMetrics(f).boundingRect(QRect(0, 0, label->width(), 10000),
                                                          Qt::TextWordWrap, label->text());
        if (needed.height() <= label->height())
            break;
    }
    label->setFont(f);
}

QToolButton *flatButton(const QString &text, const QRect &geometry, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFont(tahoma(20, true));
    b->setGeometry(geometry);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; padding: 0; }"
                                    "QToolButton:hover { color: #ffd860; }"));
    return b;
}

} // namespace

// The frameless flag removes the system title bar, so SpeedButton1 and SpeedButton2 stand in for
// its close and minimise buttons.
TForm2::TForm2(MediumActions actions, ShowMessage showMessage, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , actions_(std::move(actions))
    , showMessage_(std::move(showMessage))
{
    setWindowTitle(QStringLiteral("Установка ПО"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(tahoma(9));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFormColour);
    setPalette(pal);
    setAutoFillBackground(true);

    // Image2 is created first and lowered in FormCreate, so every other child is painted over the
    // background.
    Image2 = new QLabel(this);
    Image1 = new QLabel(this);
    Image1->setGeometry(8, 19, 100, 102);
    Image1->setPixmap(drawLogo(Image1->size()));

    titlabel = new QLabel(QStringLiteral("Разработка и производство приборов экспресс анализа и "
                                         "лабораторного оборудования"),
                          this);
    titlabel->setWordWrap(true);
    titlabel->setFont(tahoma(15));
    titlabel->setStyleSheet(QStringLiteral("color: %1;").arg(kTitleColour.name()));
    titlabel->setGeometry(114, 36, 224, 72);
    // Must follow setGeometry, because the fit measures the text against the label's current width
    // and height.
    fitWrappedText(titlabel, 15);

    SpeedButton2 = flatButton(QStringLiteral("_"), QRect(335, 0, 25, 25), this);
    SpeedButton1 = flatButton(QStringLiteral("X"), QRect(366, 2, 19, 23), this);
    // A bold 20-point "_" falls below the bottom of a 25-pixel button with
    // most fonts: the button shows the bar as a picture and keeps "_" as its text.
    QPixmap bar(18, 18);
    bar.fill(Qt::transparent);
    {
        QPainter p(&bar);
        p.fillRect(QRect(2, 13, 14, 3), Qt::white);
    }
    SpeedButton2->setIcon(QIcon(bar));
    SpeedButton2->setIconSize(bar.size());
    SpeedButton2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SpeedButton2->setToolTip(QStringLiteral("Свернуть"));
    SpeedButton1->setToolTip(QStringLiteral("Закрыть"));

    const QString linkStyle = QStringLiteral(
        "QCommandLinkButton { color: #142a5c; border: 1px solid #3a5f9a; border-radius: 8px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #bcd3f2); }"
        "QCommandLinkButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #ffffff, stop:1 #ffe7a8); }"
        "QCommandLinkButton:pressed { background: #9dbbe6; }"
        "QCommandLinkButton:focus { border: 2px solid #142a5c; }");

    mainpanel = new QWidget(this);
    mainpanel->setGeometry(5, 136, 381, 320);
    ButtonGradient1 = commandLink(QStringLiteral("Установка ПО"), mainpanel);
    ButtonGradient2 = commandLink(QStringLiteral("Документация"), mainpanel);
    ButtonGradient3 = commandLink(QStringLiteral("Рекламная информация"), mainpanel);
    ButtonGradient4 = commandLink(QStringLiteral("Перейти на сайт ") + QLatin1String(kSiteName),
                                  mainpanel);

    docpanel = new QWidget(this);
    docpanel->hide();
    Label1 = new QLabel(docpanel);
    Label1->setFont(tahoma(15, true, true));
    Label1->setStyleSheet(QStringLiteral("color: %1;").arg(kLabel1Colour.name()));
    Label1->setGeometry(10, 6, 340, 30);
    ListBox1 = new QListWidget(docpanel);
    ListBox1->setFont(tahoma(15));
    ListBox1->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: black; }"
                                           "QListWidget::item:selected { background: #142a5c;"
                                           " color: white; }")
                                .arg(kListColour.name()));
    ListBox1->setMouseTracking(true);
    // The filter receives mouse moves over the list's viewport; mouse tracking makes them arrive
    // without a button held down.
    ListBox1->viewport()->installEventFilter(this);
    // As a child of the viewport, the note is drawn inside the list area, where the items would
    // be.
    listNote = new QLabel(ListBox1->viewport());
    listNote->setWordWrap(true);
    listNote->setFont(tahoma(10));
    listNote->hide();

    llink = new QLabel(QString::fromUtf8(kTelephone), this);
    llink->setFont(tahoma(12, true));
    llink->setStyleSheet(QStringLiteral("color: #142a5c;"));
    llink->setAlignment(Qt::AlignHCenter);
    llink->setGeometry(0, 480, kClientWidth, 22);

    backbutton = commandLink(QStringLiteral("Главное меню"), this);
    backbutton->setGeometry(8, 509, 170, 44);
    backbutton->hide();
    closebutton = commandLink(QStringLiteral("Закрыть"), this);
    closebutton->setGeometry(271, 509, 117, 44);
    for (QCommandLinkButton *b : {ButtonGradient1, ButtonGradient2, ButtonGradient3,
                                  ButtonGradient4, backbutton, closebutton})
        b->setStyleSheet(linkStyle);

    connect(ButtonGradient1, &QAbstractButton::clicked, this, [this] { ButtonGradient1Click(); });
    connect(ButtonGradient2, &QAbstractButton::clicked, this, [this] { showList(1); });
    connect(ButtonGradient3, &QAbstractButton::clicked, this, [this] { showList(2); });
    connect(ButtonGradient4, &QAbstractButton::clicked, this, [this] { ButtonGradient4Click(); });
    connect(backbutton, &QAbstractButton::clicked, this, [this] { backbuttonClick(); });
    connect(closebutton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(SpeedButton1, &QAbstractButton::clicked, this, &QWidget::close);
    connect(SpeedButton2, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { ListBox1DblClick(item); });

    // Runs last, because it repositions widgets created above and reads llink's position.
    FormCreate();
}

void TForm2::FormCreate()
{
    // The background fills the client area; its corners of the key colour are
    // left out of the window's shape.
    const QImage background = drawBackground(size(), kFormColour);
    Image2->setGeometry(rect());
    Image2->setPixmap(QPixmap::fromImage(background));
    Image2->lower();
    setMask(shapeWithoutKeyColour(background));

    // Example: mainpanel starts at y 136 and llink at 480, so the panel is 381 by 344; gap = (344
    // - 4 × 56) / 5 = 24, which puts the buttons at y 24, 104, 184 and 264, the last ending at 320
    // with 24 pixels below it.
    mainpanel->setGeometry(5, mainpanel->y(), width() - 15, llink->y() - mainpanel->y());
    const int buttonHeight = 56;
    const int gap = (mainpanel->height() - 4 * buttonHeight) / 5;
    const QList<QCommandLinkButton *> buttons{ButtonGradient1, ButtonGradient2, ButtonGradient3,
                                              ButtonGradient4};
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(10, gap + i * (buttonHeight + gap), mainpanel->width() - 20,
                                buttonHeight);

    // Centres on the primary screen's available area; with no screen the window keeps its
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm2::showList(int type)
{
    // type 1 shows the document folder; any other value shows the ad folder.
    const bool documents = type == 1;
    Label1->setText(documents ? ButtonGradient2->text() : ButtonGradient3->text());
    // shownList_ and the widget are filled from the same entries in the same order, so a widget
    // row is an index into shownList_.entries.
    shownList_ = actions_.medium().listFolder(documents ? QStringLiteral("document")
                                                        : QStringLiteral("ad"));
    // The list takes the place of the main buttons; they are hidden, not only
    // covered, so the keyboard cannot reach them either.
    docpanel->setGeometry(mainpanel->geometry());
    mainpanel->hide();
    docpanel->show();
    backbutton->show();
    ListBox1->clear();
    for (const ListEntry &e : shownList_.entries)
        ListBox1->addItem(e.line);
    // Label1's bottom edge is at 35, so the list starts at y 51 and, in the 381 by 344 panel, is
    // 361 wide and 293 high.
    ListBox1->setGeometry(10, Label1->geometry().bottom() + 1 + 15, docpanel->width() - 10 - 10,
                          docpanel->height() - (Label1->geometry().bottom() + 1 + 15));
    // The note's text is set every time but shown only when the folder was not found, so an
    // existing empty folder shows an empty list.
    listNote->setText(QStringLiteral("Папка %1 не найдена на диске.")
                          .arg(QDir::toNativeSeparators(shownList_.folderPath)));
    listNote->setGeometry(6, 6, ListBox1->viewport()->width() - 12, 60);
    listNote->setVisible(!shownList_.folderFound);
}

void TForm2::backbuttonClick()
{
    docpanel->hide();
    backbutton->hide();
    // The list keeps its items; showList clears and refills it on the next choice.
    mainpanel->show();
}

void TForm2::ButtonGradient1Click()
{
    report(actions_.runInstaller());
}

void TForm2::ButtonGradient4Click()
{
    report(actions_.openWebsite());
}

void TForm2::ListBox1DblClick(QListWidgetItem *item)
{
    report(actions_.openListLine(shownList_, ListBox1->row(item)));
}

void TForm2::ListBox1MouseMove(const QPoint &pos)
{
    // Hovering selects the item under the pointer and gives the list focus, so the highlight
    // follows the mouse; empty space below the items changes nothing.
    if (QListWidgetItem *item = ListBox1->itemAt(pos)) {
        ListBox1->setCurrentItem(item);
        ListBox1->setFocus(Qt::MouseFocusReason);
    }
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseMove)
        ListBox1MouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
    // The event is passed on rather than consumed, so the list still handles the move itself.
    return QWidget::eventFilter(watched, event);
}

void TForm2::report(const ActionResult &result)
{
    // Successes and failures without text show nothing; only a failure that has a report reaches
    // the operator.
    if (result.done || result.report.isEmpty())
        return;
    // A supplied showMessage_ takes the place of the dialog.
    if (showMessage_)
        showMessage_(result.report);
    else {
        // The text can be selected: it may hold a command to copy into a terminal.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Установка"), result.report,
                        QMessageBox::Ok, this);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.exec();
    }
}

} // namespace install
