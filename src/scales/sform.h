#pragma once
// The weight capture dialog: shows the balance reading live beside a weight
// cell of the processing screen and, on "Принять", hands the reading shown
// to it. Borderless, a blue frame around the panel whose colour tells whether
// the balance is steady; resized by dragging the panel's bottom-right corner.
// Its 10 ms timer (ScaleTicker does the work; this class mirrors its state
// onto the controls) ticks while there is work: bytes waiting in the FIFO or
// the dialog shown. Otherwise it rests until balanceArrived() (the link has
// put new balance bytes into the FIFO) or the dialog is shown, and its 10 ms
// cadence starts again from that moment (a tick at once when the last one is
// an interval or more ago).
#include "scales/scaletick.h"

#include <QDialog>
#include <QPoint>
#include <QTimer>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QWindow;
class TFIFOStream;

// What the processing screen tells the dialog about the cell being filled.
struct WeightTarget {
    int row = 0;            // 2..4
    QString rowCaption;     // caption of the row (Label1)
    QString netCaption;     // caption of row + 2 (Label2), for rows 3 and 4
    bool showNet = false;   // labeldiff shown: rows 3 and 4
    QString bottleText;     // the bottle weight cell of the column
    QPoint position;        // where the dialog stands (global)
};

class Tsform : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 260;
    static constexpr int kMinHeight = 170;
    // Where the reading's digits start in the panel (the captions are left of it).
    static constexpr int kDigitsLeft = 144;

    // clockMs: see ScaleTicker (null: the steady clock).
    explicit Tsform(QWidget *parent = nullptr, std::function<std::int64_t()> clockMs = nullptr);

    // Size from "sformh"/"sformw" (integers, at least the minimum), the model
    // from "numscales".
    void FormCreate();
    void attachFifo(TFIFOStream *fifo) { fifo_ = fifo; }
    void setLogFolder(const QString &folder) { ticker_.setLogFolder(folder); }
    void setDebugScales(bool on) { ticker_.setDebugScales(on); }

    // Opens the dialog (modal, not blocking) for a cell; the model is read
    // again from "numscales".
    void openFor(const WeightTarget &target);

    // "Принять": writes exactly the reading shown; does nothing while no
    // good reading of this opening is on screen. A reading the balance
    // marks unsteady is taken only after the operator confirms it.
    void Button1Click();
    // "Отмена": the cell keeps its text.
    void Button2Click();
    void Timer1Timer();

    // The owner turns the 10 ms cadence on (at start) and off (at the end).
    void startTicking();
    void stopTicking();
    // True while the cadence is on but resting for want of work.
    bool resting() const { return ticker_.resting(); }

    // Applies a size from settings texts, as at start-up.
    void applyStoredSize(const QString &height, const QString &width);

    // Asks whether to take an unsteady reading; true: take it. Null: a
    // question box (default "Нет", so a second Enter by habit takes nothing).
    std::function<bool()> confirmUnsteady;

    // Called with the accepted weight, and on cancelling.
    std::function<void(double grams)> onAccept;
    std::function<void()> onCancel;

    const scales::ScaleTicker &ticker() const { return ticker_; }
    int scaleModel() const { return ticker_.model(); }

    QTimer Timer1;
    QFrame *Panel1 = nullptr;
    QLabel *currw = nullptr;
    QLabel *labeldiff = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    // Under the buttons: a word for an unsteady reading, or what to check
    // when nothing comes from the balance.
    QLabel *lblState = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

signals:
    // currw got a new text (for measuring the delay to the screen).
    void currwChanged(const QString &text);

public slots:
    void reject() override;
    // New balance bytes are in the FIFO: a resting cadence starts again.
    void balanceArrived();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Panel1Resize();
    // The window that has the keyboard changed: see the constructor.
    void keepKeyboard(QWindow *now);
    void mirror();
    void wake();
    void setStable(bool stable);
    int readModel() const;
    QSize clampedSize(int w, int h) const;

    scales::ScaleTicker ticker_;
    TFIFOStream *fifo_ = nullptr;
    bool mouseInPanel = false;
    bool resizing = false;
    int sizeDX = 0, sizeDY = 0;
    int digitsPx_ = 10;
    int shownStable_ = -1;
    bool shownTeaching_ = false;
    QString silentText_; // the notice for a silent balance, made at opening
};
