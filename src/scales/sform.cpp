#include "scales/sform.h"

#include "db/convert.h"
#include "db/settings.h"
#include "link/fifostream.h"
#include "link/seriallink.h"
#include "scales/balancemodels.h"

#include <QFontMetrics>
#include <QHideEvent>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QWindow>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace {

const QColor kFrameColour(0, 128, 255);        // 16744448
const QColor kUnstableColour(0xFD, 0xFF, 0xCE); // pale yellow

QLabel *captionLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    l->setFont(f);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setWordWrap(true);
    return l;
}

int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

const char *const kUnsteadyWord = "Показание нестабильно";
const char *const kUnsteadyQuestion = "Показание нестабильно. Принять?";

// Room kept between the digits and the panel's right edge.
constexpr int kDigitsRightMargin = 6;

// The widest reading the converter lets through (kMaxTenThousandths, negative),
// with either decimal separator.
const QString kWidestReadings[] = {QStringLiteral("-999999,9999"), QStringLiteral("-999999.9999")};

QFont digitsFont(int pixelSize)
{
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(pixelSize);
    big.setBold(true);
    return big;
}

int widestReadingPx(const QFont &font)
{
    const QFontMetrics fm(font);
    int w = 0;
    for (const QString &t : kWidestReadings)
        w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

} // namespace

Tsform::Tsform(QWidget *parent, std::function<std::int64_t()> clockMs)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ticker_(std::move(clockMs))
{
    setObjectName(QStringLiteral("sform"));
    setWindowTitle(QStringLiteral("scales"));
    setModal(true);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, kFrameColour);
    setPalette(frame);
    setAutoFillBackground(true);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    Panel1->setMouseTracking(true);
    Panel1->installEventFilter(this);

    currw = new QLabel(QString::fromUtf8(scales::kWaitText), Panel1);
    currw->setObjectName(QStringLiteral("currw"));
    labeldiff = new QLabel(QString::fromUtf8(scales::kWaitText), Panel1);
    labeldiff->setObjectName(QStringLiteral("labeldiff"));
    Label1 = captionLabel(Panel1);
    Label2 = captionLabel(Panel1);
    lblState = new QLabel(Panel1);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setTextFormat(Qt::PlainText);
    lblState->setWordWrap(true);
    lblState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    {
        QFont f(QStringLiteral("Tahoma"));
        f.setPointSize(9);
        f.setBold(true);
        lblState->setFont(f);
        QPalette p = lblState->palette();
        p.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
        lblState->setPalette(p);
    }
    for (QLabel *l : {currw, labeldiff, Label1, Label2, lblState})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    Button1 = new QPushButton(QStringLiteral("Принять"), Panel1);
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    Button1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Отмена"), Panel1);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &Tsform::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tsform::Button2Click);

    Timer1.setInterval(scales::ScaleTicker::kTickMs);
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &Tsform::Timer1Timer);

    setStable(true);
    resize(585 + 6, 211 + 6);

    // A click on the screen behind lets a window manager activate that
    // screen, though the dialog blocks it: Enter and Esc would then go
    // nowhere. While the dialog is the top modal window, the activation
    // comes straight back to it.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *now) { keepKeyboard(now); });
}

void Tsform::keepKeyboard(QWindow *now)
{
    // Another program's window (no window of ours), a box or dialog over
    // this one, or the dialog itself: nothing to take back.
    if (!now || !isVisible() || now == windowHandle() || QApplication::activeModalWidget() != this)
        return;
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && QApplication::activeModalWidget() == this && QGuiApplication::focusWindow() != windowHandle()) {
            raise();
            activateWindow();
        }
    });
}

int Tsform::readModel() const
{
    return convertstrtoint(settings::getsettings(QStringLiteral("numscales"), QStringLiteral("0")));
}

void Tsform::FormCreate()
{
    applyStoredSize(settings::getsettings(QStringLiteral("sformh"), QStringLiteral("300")),
                    settings::getsettings(QStringLiteral("sformw"), QStringLiteral("400")));
    ticker_.setModel(readModel());
}

QSize Tsform::clampedSize(int w, int h) const
{
    w = std::max(w, kMinWidth);
    h = std::max(h, kMinHeight);
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        w = std::min(w, std::max(kMinWidth, area.width()));
        h = std::min(h, std::max(kMinHeight, area.height()));
    }
    return {w, h};
}

void Tsform::applyStoredSize(const QString &height, const QString &width)
{
    // A size that is not an integer reads as 0 and so falls back to the minimum.
    resize(clampedSize(convertstrtoint(width), convertstrtoint(height)));
}

void Tsform::openFor(const WeightTarget &t)
{
    if (isVisible())
        return;
    // FormShow
    Label1->setText(t.rowCaption + QStringLiteral(": "));
    Label2->setText(t.netCaption + QStringLiteral(": "));
    labeldiff->setVisible(t.showNet);
    Label2->setVisible(t.showNet);
    const int model = readModel();
    ticker_.open(model, t.showNet, t.bottleText);
    silentText_ = QStringLiteral("Нет данных от весов (%1, порт %2). Проверьте кабель и питание весов и выбор "
                                 "весов в «Настройка».")
                      .arg(scales::namefromid(model),
                           SerialLink::portNameFor(settings::getsettings(QStringLiteral("com"), QStringLiteral("1")).trimmed()));
    mirror();
    Panel1Resize();
    // Beside the cell, but whole on the screen that holds that point.
    QPoint p = t.position;
    if (const QScreen *s = QGuiApplication::screenAt(p) ? QGuiApplication::screenAt(p) : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        p.setX(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        p.setY(std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(p);
    open();
    activateWindow();
}

void Tsform::Button1Click()
{
    // The reading on screen when the operator pressed is the one taken, also
    // when the balance sends another while the question is up.
    const auto w = ticker_.acceptableWeight();
    if (!w)
        return;
    if (!ticker_.view().stable) {
        const bool take = confirmUnsteady ? confirmUnsteady() : [this] {
            QMessageBox box(QMessageBox::Question, QStringLiteral("УЛМА"), QString::fromUtf8(kUnsteadyQuestion),
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setTextFormat(Qt::PlainText);
            box.setDefaultButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes;
        }();
        if (!take || !isVisible())
            return;
    }
    ticker_.close();
    hide();
    if (onAccept)
        onAccept(*w);
    setResult(QDialog::Accepted);
}

void Tsform::Button2Click()
{
    reject();
}

void Tsform::reject()
{
    const bool wasVisible = isVisible();
    ticker_.close();
    QDialog::reject();
    if (wasVisible && onCancel)
        onCancel();
}

void Tsform::hideEvent(QHideEvent *event)
{
    ticker_.close();
    QDialog::hideEvent(event);
    // The focus goes back to the screen the dialog fills. A window manager
    // would do it too; without one the focus would be nowhere, and the
    // keyboard dead until the operator clicks.
    if (!event->spontaneous())
        if (QWidget *owner = parentWidget(); owner && owner->isVisible())
            owner->activateWindow();
}

void Tsform::startTicking()
{
    ticker_.wake();
    Timer1.start();
}

void Tsform::stopTicking()
{
    ticker_.wake(); // a rest ends with the cadence: nothing may restart it
    Timer1.stop();
}

void Tsform::wake()
{
    if (!ticker_.resting())
        return;
    // The cadence starts again from now, a tick at once when one is due.
    Timer1.start();
    if (ticker_.wake())
        Timer1Timer();
}

void Tsform::balanceArrived() { wake(); }

void Tsform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    wake();
}

void Tsform::Timer1Timer()
{
    if (!ticker_.visible() && isVisible()) // shown by other means than openFor
        ticker_.open(ticker_.model(), labeldiff->isVisible(), QString());
    ticker_.tick([this](std::uint8_t &b) {
        if (!fifo_ || fifo_->BufferReadSize() < 1)
            return false;
        fifo_->Read(&b, 1);
        return true;
    });
    if (ticker_.visible())
        mirror();
    // Hidden, with nothing in the FIFO, the ticks to come would change
    // nothing until bytes arrive or the dialog is shown: the timer rests
    // (ScaleTicker keeps the rule, the same one the replay tool follows).
    if (Timer1.isActive() && !isVisible() && ticker_.mayRest(fifo_ && fifo_->BufferReadSize() >= 1)) {
        ticker_.rest();
        Timer1.stop();
    }
}

void Tsform::setStable(bool stable)
{
    if (shownStable_ == static_cast<int>(stable))
        return;
    shownStable_ = stable;
    QPalette p = Panel1->palette();
    p.setColor(QPalette::Window, stable ? QGuiApplication::palette().color(QPalette::Button) : kUnstableColour);
    Panel1->setPalette(p);
}

void Tsform::mirror()
{
    const scales::ScaleView &v = ticker_.view();
    if (v.teachingText != shownTeaching_) {
        shownTeaching_ = v.teachingText;
        QFont f = currw->font();
        if (shownTeaching_)
            f.setPointSize(10);
        else
            f.setPixelSize(digitsPx_);
        currw->setFont(f);
    }
    if (currw->text() != v.currw) {
        currw->setText(v.currw);
        currw->adjustSize();
        emit currwChanged(v.currw);
    }
    if (labeldiff->text() != v.labeldiff) {
        labeldiff->setText(v.labeldiff);
        labeldiff->adjustSize();
    }
    setStable(v.stable);
    const bool acceptable = ticker_.acceptableWeight().has_value();
    Button1->setEnabled(acceptable);
    QString state;
    if (ticker_.silent())
        state = silentText_;
    else if (acceptable && !v.stable)
        state = QString::fromUtf8(kUnsteadyWord);
    if (lblState->text() != state)
        lblState->setText(state);
}

void Tsform::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Panel1->setGeometry(3, 3, std::max(0, width() - 6), std::max(0, height() - 6));
    Panel1Resize();
}

void Tsform::Panel1Resize()
{
    const int H = Panel1->height();
    // The digits grow with the height, but never beyond what the widest
    // reading needs to stay whole between the captions and the right edge.
    int px = std::max(1, roundEven((H - 100) / 3.0));
    const int room = Panel1->width() - kDigitsLeft - kDigitsRightMargin;
    if (const int wide = widestReadingPx(digitsFont(px)); wide > room) {
        px = std::max(1, px * std::max(room, 1) / wide); // text widths grow about linearly with the size
        while (px > 1 && widestReadingPx(digitsFont(px)) > room)
            --px;
    }
    digitsPx_ = px;
    const QFont big = digitsFont(digitsPx_);
    currw->setFont(big);
    shownTeaching_ = false; // the next teaching tick makes the prompt small again
    labeldiff->setFont(big);
    currw->adjustSize();
    labeldiff->adjustSize();
    currw->move(kDigitsLeft, 20);
    labeldiff->move(kDigitsLeft, currw->y() + currw->height() + 10);
    Button1->setGeometry(56, H - 60, 75, 25);
    Button2->setGeometry(176, H - 60, 75, 25);
    lblState->setGeometry(8, H - 33, std::max(0, Panel1->width() - 16), 31);
    for (QLabel *l : {Label1, Label2}) {
        l->setFixedWidth(138);
        l->adjustSize();
    }
    Label1->move(0, currw->y() + roundEven((currw->height() - Label1->height() / 2.0) / 2.0));
    Label2->move(0, labeldiff->y() + roundEven((labeldiff->height() - Label2->height()) / 2.0));
}

bool Tsform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Panel1)
        return QDialog::eventFilter(watched, event);
    const auto inCorner = [this](QPoint p) { return p.x() > Panel1->width() - 20 && p.y() > Panel1->height() - 20; };
    switch (event->type()) {
    case QEvent::Enter:
        mouseInPanel = true;
        break;
    case QEvent::Leave:
        mouseInPanel = false;
        break;
    case QEvent::MouseButtonPress: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (inCorner(p)) { // a press is inside the panel whatever Enter said
            mouseInPanel = true;
            resizing = true;
            sizeDX = width() - p.x();
            sizeDY = height() - p.y();
        }
        break;
    }
    case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!mouseInPanel && !resizing)
            break;
        Panel1->setCursor(inCorner(p) || resizing ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        if (resizing)
            resize(clampedSize(p.x() + sizeDX, p.y() + sizeDY));
        break;
    }
    case QEvent::MouseButtonRelease:
        resizing = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
