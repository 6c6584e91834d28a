// The program on a real X server (Xvfb), under the openbox window manager or
// none, driven by real input events: what the offscreen platform cannot
// show, because it activates every window at once and has no window manager
// to pass the focus on or to stack windows. Started by xsession.sh.
#include "desktop/xdo.h"
#include "e2e/programonsim.h"

#include "db/percent4.h"
#include "workflow/archive/archivestore.h"
#include "workflow/archive/deletereason.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmaudit.h"
#include "workflow/archive/frmprotokol.h"
#include "workflow/archive/frmstats.h"
#include "workflow/loading/mycombo.h"
#include "workflow/processing/weighttyping.h"

#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QToolTip>

using desktop::click;
using desktop::key;

namespace {

struct OnDesktop : e2e::ProgramOnSim {
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through xsession.sh";
        settings::setsettings(QStringLiteral("canusescale"), QStringLiteral("true"));
        settings::setsettings(QStringLiteral("usescales"), QStringLiteral("true"));
        settings::setsettings(QStringLiteral("numscales"), QStringLiteral("0"));
        ProgramOnSim::SetUp();
        ASSERT_EQ(sim.command(QStringLiteral("model 0")), QStringLiteral("ok"));
        ASSERT_EQ(sim.command(QStringLiteral("interval 40")), QStringLiteral("ok"));
        // The dialogs of the program are the real ones here.
        asks.exec = [](QDialog *d) { return d->exec(); };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
        desktop::settle(300);
    }

    QWidget *active() const { return QApplication::activeWindow(); }

    // The processing screen is shown, in front, with the focus, and stays so
    // while the window manager has its say.
    void expectProcessingKept(const char *when)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == frmProcessing; }, 3000)) << when;
        desktop::settle(500); // what a window manager does late
        EXPECT_TRUE(frmProcessing->isVisible()) << when;
        EXPECT_EQ(active(), frmProcessing) << when << ": active " << (active() ? active()->metaObject()->className() : "none");
        EXPECT_FALSE(sform->isVisible()) << when;
    }

    // The operator clicks a weight cell; the dialog shows the balance's
    // reading, with the focus, over the processing screen.
    QLineEdit *openWeight(int row, int bottle, double grams)
    {
        EXPECT_EQ(sim.command(QStringLiteral("weight %1").arg(grams, 0, 'f', 4)), QStringLiteral("ok"));
        QLineEdit *e = frmProcessing->grid->edit(row, bottle);
        click(e);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sform->isVisible() && active() == sform; }, 3000))
            << "row " << row << ": dialog " << sform->isVisible();
        const auto w = [&] { return sform->ticker().acceptableWeight(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return w() && std::abs(*w() - grams) < 1e-9; }, e2e::kLinkWaitMs))
            << "row " << row << " shows " << sform->currw->text().toStdString();
        desktop::settle(300); // the activation that used to close the screen came within 250 ms
        EXPECT_TRUE(frmProcessing->isVisible()) << "row " << row;
        return e;
    }

    void weigh(int row, int bottle, double grams)
    {
        QLineEdit *e = openWeight(row, bottle, grams);
        key(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sform->isVisible(); }, 2000)) << "Enter, row " << row;
        EXPECT_EQ(e->text(), weighttyping::formatWeight(grams, weighttyping::weightLocale())) << "row " << row;
        expectProcessingKept("after Enter");
    }

    // A point of the main window that no other window covers and where a
    // click does nothing but activate it.
    QPoint bareMainPoint()
    {
        const QRect covered = frmProcessing->isVisible() ? frmProcessing->frameGeometry() : QRect();
        for (int y = frmMain->height() - 10; y > 10; y -= 15)
            for (int x = 10; x < frmMain->width() - 10; x += 15) {
                const QPoint p(x, y);
                QWidget *under = frmMain->childAt(p);
                if (!covered.contains(frmMain->mapToGlobal(p)) && (!under || qobject_cast<QLabel *>(under)))
                    return p;
            }
        return {};
    }
};

} // namespace

// A whole measurement through the windows with the balance: the loading form
// hands over to the processing screen, every weighing dialog gives the focus
// back to it, Esc leaves a cell as it was, the main screen activated by the
// operator closes the screen, and the result reaches its archive row.
TEST_F(OnDesktop, MeasurementWithTheBalanceKeepsTheProcessingScreenInFront)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    click(frmMain->cell(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frmInitCell->isVisible() && active() == frmInitCell; }, 3000));
    frmInitCell->cmb1->setCurrentIndex(frmInitCell->cmb1->findText(productName));
    frmInitCell->cmb2->setCurrentIndex(frmInitCell->cmb2->findText(operatorName));
    click(frmInitCell->txtNp);
    desktop::type(QStringLiteral("D-1"));
    EXPECT_EQ(frmInitCell->txtNp->text(), QStringLiteral("D-1"));
    click(frmInitCell->vlaga->button(0));
    click(frmInitCell->btnToProc); // "Начать работу"
    ASSERT_TRUE(QTest::qWaitFor([&] { return frmProcessing->isVisible(); }, 3000));
    EXPECT_FALSE(frmInitCell->isVisible());
    expectProcessingKept("after Начать работу");
    TAnalysis *a = frmMain->cell(8)->analysis;
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(frmProcessing->usescales->isChecked());

    for (int b : {1, 2}) {
        click(frmProcessing->grid->edit(1, b));
        desktop::type(QString::number(10 + b));
    }
    // Esc: the dialog closes and the cell keeps what it had.
    QLineEdit *first = openWeight(2, 1, 9.5);
    const QString before = first->text();
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sform->isVisible(); }, 2000));
    EXPECT_EQ(first->text(), before);
    expectProcessingKept("after Esc");

    // The next cells, and the cancelled one entered again from another.
    weigh(2, 2, 12.0);
    weigh(3, 2, 22.0);
    weigh(2, 1, 10.0);
    weigh(3, 1, 20.0);

    if (desktop::windowManager()) {
        // The operator goes back to the main screen: that closes the screen.
        const QPoint bare = bareMainPoint();
        ASSERT_FALSE(bare.isNull());
        click(frmMain, bare);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !frmProcessing->isVisible(); }, 3000));
        click(frmMain->cell(8));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frmProcessing->isVisible(); }, 3000));
        expectProcessingKept("opened again");
    }
    click(frmProcessing->btnGo); // "Начать cушку": the screen closes
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frmProcessing->isVisible(); }, 3000));
    unitAndWait(QStringLiteral("press 3"), a, 6);
    unitAndWait(QStringLiteral("stop 3"), a, 7);
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    TCoolCell *slot = frmMain->lstCool().first();
    seconds(60);
    click(slot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frmProcessing->isVisible(); }, 3000));
    ASSERT_EQ(frmProcessing->CurCell, slot);
    expectProcessingKept("cooling slot");
    weigh(4, 1, 18.75);
    weigh(4, 2, 20.76);
    click(frmProcessing->btnGo); // "Закончить измерения"
    const auto rows = archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].np, QStringLiteral("D-1"));
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, percent4::round4(12.45));
}

// The archive window, wider than the main window, opens centred on it on a
// screen big enough for that (the offscreen screen never is).
TEST_F(OnDesktop, ArchiveWindowOpensCentredOnTheMainWindow)
{
    const QRect screen = frmMain->screen()->availableGeometry();
    ASSERT_GT(screen.width(), 1200) << "xsession.sh makes a big screen";
    frmMain->move(screen.center() - frmMain->rect().center());
    desktop::settle(500);
    TfrmArxiv *arxiv = program->frmArxiv.get();
    frmMain->onArchive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(arxiv));
    desktop::settle(500);
    const QPoint off = arxiv->geometry().center() - frmMain->geometry().center();
    EXPECT_LE(std::abs(off.x()), 20) << off.x();
    EXPECT_LE(std::abs(off.y()), 40) << off.y();
    EXPECT_TRUE(screen.contains(arxiv->frameGeometry())) << "archive window off the screen";
    EXPECT_EQ(active(), arxiv);
}

// "Статистика" comes up in front of the archive window with the focus; the
// pointer resting on a point tells its result, and a click on it selects that
// result's row in the archive window's grid.
TEST_F(OnDesktop, StatisticsWindowTellsAndSelectsAPointsResult)
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 gost = templateId(QStringLiteral("ГОСТ 13586.5-93"));
    const qint64 first = archive::append(archive::Result{QStringLiteral("S-1"), gost, oper, product, 12.0, 0.1, now.addDays(-2)});
    const qint64 second = archive::append(archive::Result{QStringLiteral("S-2"), gost, oper, product, 14.0, 0.3, now.addDays(-1)});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    TfrmArxiv *arxiv = program->frmArxiv.get();
    frmMain->onArchive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(arxiv));
    desktop::settle(300);
    arxiv->DBGrid1->selectRow(0);

    click(arxiv->btnStats);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arxiv->stats && active() == arxiv->stats; }, 3000))
        << "active " << (active() ? active()->metaObject()->className() : "none");
    TfrmStats *s = arxiv->stats;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
    desktop::settle(300);
    ASSERT_EQ(s->shown().size(), 2);

    const QPoint at = s->pointOf(s->wView, first);
    const QPoint g = s->wView->viewport()->mapToGlobal(at);
    ASSERT_TRUE(desktop::xdo({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->lblPoint->text().contains(QStringLiteral("S-1")); }, 3000))
        << s->lblPoint->text().toStdString();
    click(s->wView->viewport(), at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return arxiv->selectedId() == std::optional<qint64>(first); }, 3000));
    EXPECT_TRUE(s->isVisible());
    s->hide();
}

// "Журнал удалений" opens the audit trail in front of the archive window,
// with the focus, showing the deletion just made; closing it gives the
// archive window back.
TEST_F(OnDesktop, AuditWindowOpensInFrontOfTheArchive)
{
    const qint64 id = archive::append(archive::Result{QStringLiteral("A-1"), templateId(QStringLiteral("ГОСТ 13586.5-93")),
                                                      oper, product, 12.5, 0.1, QDateTime::currentDateTime()});
    ASSERT_TRUE(archive::remove(id, QStringLiteral("ошибка в номере пробы <b>x</b>")));
    TfrmArxiv *arxiv = program->frmArxiv.get();
    frmMain->onArchive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(arxiv));
    // The window manager has placed the archive window for good: its frame
    // stayed where it is for 300 ms (on a busy machine that takes longer).
    QRect placed;
    for (int i = 0; i < 20 && placed != arxiv->frameGeometry(); ++i) {
        placed = arxiv->frameGeometry();
        desktop::settle(300);
    }
    click(arxiv->btnAudit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arxiv->auditForm && arxiv->auditForm->isVisible(); }, 5000));
    TfrmAudit *audit = arxiv->auditForm;
    EXPECT_TRUE(QTest::qWaitFor([&] { return active() == audit; }, 3000));
    desktop::settle(500);
    EXPECT_EQ(active(), audit);
    ASSERT_EQ(audit->grid->rowCount(), 1);
    EXPECT_EQ(audit->grid->item(0, 3)->text(), QStringLiteral("Удалён результат"));
    EXPECT_EQ(audit->grid->item(0, 4)->text(), QStringLiteral("ошибка в номере пробы <b>x</b>"));
    EXPECT_TRUE(audit->grid->item(0, 5)->text().contains(QStringLiteral("A-1")));
    // The reason's tool tip, shown by hovering, reads as typed: no markup.
    {
        QTableWidget *grid = audit->grid;
        const QRect cell = grid->visualItemRect(grid->item(0, 4));
        const QPoint at = grid->viewport()->mapToGlobal(cell.center());
        desktop::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        desktop::xdo({QStringLiteral("mousemove"), QString::number(at.x() + 2), QString::number(at.y())});
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;"))) << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
    EXPECT_TRUE(frmMain->screen()->availableGeometry().contains(audit->frameGeometry()));
    const QPoint off = audit->geometry().center() - arxiv->geometry().center();
    EXPECT_LE(std::abs(off.x()), 20) << off.x();
    EXPECT_LE(std::abs(off.y()), 40) << off.y();
    click(audit->btnClose);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !audit->isVisible() && active() == arxiv; }, 3000));
    EXPECT_TRUE(arxiv->isVisible());
}

// A file dialog, a print dialog and a message box, each real and modal, get
// the focus, and the link worker goes on while each is up; the test closes
// each with the keyboard and nothing is done.
TEST_F(OnDesktop, ModalDialogsTakeTheFocusWhileTheLinkRuns)
{
    const qint64 id = archive::append(archive::Result{QStringLiteral("M-1"), templateId(QStringLiteral("ГОСТ 13586.5-93")),
                                                      oper, product, 12.5, 0.1, QDateTime::currentDateTime()});
    ASSERT_GT(id, 0);
    TfrmArxiv *arxiv = program->frmArxiv.get();
    frmMain->onArchive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(arxiv));
    desktop::settle(300);
    arxiv->DBGrid1->selectRow(0);
    bool opened = false;
    arxiv->openFile = [&](const QUrl &) { return opened = true; };
    wfdialogs::Override realBoxes({}, [](QDialog *d) { return d->exec(); });

    int column = 0;
    // While the dialog is up, a column's timer button is pressed at the unit
    // and the worker reports it; then the dialog is closed with Esc.
    const auto underDialog = [&](const char *kind) {
        return [&, kind](QWidget *m) {
            ++column;
            EXPECT_EQ(sim.command(QStringLiteral("press %1").arg(column)), QStringLiteral("ok"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return comlink::timerleft[column - 1].load() != -1; }, e2e::kLinkWaitMs))
                << kind;
            EXPECT_EQ(QApplication::activeWindow(), m) << kind;
            key(QStringLiteral("Escape"));
        };
    };
    struct Case {
        const char *kind;
        std::function<void()> open;
        std::function<bool(QWidget *)> is;
    };
    const Case cases[] = {
        {"file", [&] { click(arxiv->Button2); }, [](QWidget *m) { return qobject_cast<QFileDialog *>(m) != nullptr; }},
        {"question", [&] { click(arxiv->btnDel); },
         [](QWidget *m) { return qobject_cast<DeleteReasonDialog *>(m) != nullptr; }},
        {"print",
         [&] {
             click(arxiv->btnProt);
             ASSERT_TRUE(QTest::qWaitFor([&] { return program->frmProtokol->isVisible(); }, 3000));
             desktop::settle(300);
             click(program->frmProtokol->Button1);
         },
         [](QWidget *m) { return qobject_cast<QPrintDialog *>(m) != nullptr; }},
    };
    for (const Case &c : cases) {
        bool ran = false;
        bool right = false;
        std::string seen = "no dialog";
        auto drive = underDialog(c.kind);
        desktop::whenModal(
            [&](QWidget *m) {
                right = c.is(m);
                seen = m->metaObject()->className();
                drive(m);
            },
            &ran);
        c.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran && !QApplication::activeModalWidget(); }, 20000)) << c.kind;
        EXPECT_TRUE(right) << c.kind << ": " << seen;
    }
    EXPECT_FALSE(opened);                          // no workbook
    EXPECT_TRUE(archive::rowById(id).has_value()); // not deleted
}

// A new name typed into the loading form's combo and left with Tab brings up
// the "add?" question: it comes up over the form with the keyboard, Enter
// adds the name, Esc keeps the typed text for correction, and the focus
// is back on the form after each answer.
TEST_F(OnDesktop, LoadingFormQuestionTakesTheKeys)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    click(frmMain->cell(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frmInitCell->isVisible() && active() == frmInitCell; }, 3000));
    wfdialogs::Override realBoxes({}, [](QDialog *d) { return d->exec(); });
    TMyCombo *combo = frmInitCell->cmb1;
    const auto products = [&] {
        QStringList names;
        for (const auto &r : frmInitCell->dsProduct->rows())
            names << r.name;
        return names;
    };

    struct Case {
        const char *name, *key;
        bool added;
    };
    const Case cases[] = {{"NewWheat", "Escape", false}, {"NewRye", "Return", true}};
    for (const Case &c : cases) {
        click(combo->lineEdit());
        combo->lineEdit()->selectAll();
        desktop::type(QString::fromLatin1(c.name));
        ASSERT_EQ(combo->currentText(), QString::fromLatin1(c.name));
        // The box runs its own event loop: the test answers from inside it.
        // A box that never gets the keys is closed after a while so the test
        // goes on (and fails).
        bool asked = false, activeBox = false, closedByKey = false;
        auto *poll = new QTimer(qApp);
        QElapsedTimer since;
        since.start();
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                if (since.elapsed() > 10000)
                    poll->deleteLater();
                return;
            }
            poll->stop();
            poll->deleteLater();
            asked = true;
            activeBox = QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 2000);
            desktop::settle(300);
            QPointer<QMessageBox> alive(box);
            key(QString::fromLatin1(c.key));
            closedByKey = QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 2000);
            if (alive && alive->isVisible())
                alive->reject();
        });
        poll->start(50);
        key(QStringLiteral("Tab"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked && !QApplication::activeModalWidget(); }, 15000)) << c.name;
        EXPECT_TRUE(activeBox) << c.name << ": the box is not the active window";
        EXPECT_TRUE(closedByKey) << c.name << ": " << c.key << " did not answer the box";
        EXPECT_EQ(products().contains(QString::fromLatin1(c.name)), c.added) << c.name;
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.name));
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == frmInitCell; }, 2000)) << c.name << ": focus not back";
        if (!c.added) { // Cancel: the combo keeps the focus for a correction
            EXPECT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }, 2000)) << c.name;
        }
    }
}

// A click on the processing screen behind the weight dialog (the window
// manager activates that screen) does not take the keyboard from the dialog:
// Enter then takes the weight, Esc closes it.
TEST_F(OnDesktop, WeightDialogKeepsTheKeysAfterAClickBehindIt)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    TAnalysis *a = loadCell(8, QStringLiteral("K-1"), false);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return active() == frmProcessing; }, 3000));
    ASSERT_TRUE(frmProcessing->usescales->isChecked());
    const struct {
        int bottle;
        const char *key;
        double grams;
        bool taken;
    } cases[] = {{1, "Return", 10.5, true}, {2, "Escape", 11.5, false}};
    for (const auto &c : cases) {
        QLineEdit *e = openWeight(2, c.bottle, c.grams);
        const QString before = e->text();
        // A bare spot of the screen, away from the dialog and every field.
        const QRect dialog = sform->frameGeometry();
        QPoint spot;
        for (int y = frmProcessing->height() - 10; y > 10 && spot.isNull(); y -= 20)
            for (int x = 10; x < frmProcessing->width() - 10; x += 20) {
                const QPoint p(x, y);
                QWidget *under = frmProcessing->childAt(p);
                if (!dialog.contains(frmProcessing->mapToGlobal(p)) && (!under || qobject_cast<QLabel *>(under))) {
                    spot = p;
                    break;
                }
            }
        ASSERT_FALSE(spot.isNull());
        click(frmProcessing, spot);
        desktop::settle(500);
        EXPECT_TRUE(sform->isVisible()) << c.key;
        key(QString::fromLatin1(c.key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sform->isVisible(); }, 3000)) << c.key << ": the dialog did not get the key";
        const QString taken = weighttyping::formatWeight(c.grams, weighttyping::weightLocale());
        EXPECT_EQ(e->text(), c.taken ? taken : before) << c.key;
        if (sform->isVisible())
            sform->reject();
        expectProcessingKept(c.key);
    }
}

// A date typed into the archive's filter counts once it is finished, by a
// click elsewhere or by Enter, as a date picked from the calendar does.
TEST_F(OnDesktop, TypedFilterDateFiltersTheArchive)
{
    const QDate today = QDate::currentDate();
    const qint64 gost = templateId(QStringLiteral("ГОСТ 13586.5-93"));
    for (int daysAgo : {10, 3, 1, 0})
        ASSERT_GT(archive::append(archive::Result{QStringLiteral("F-%1").arg(daysAgo), gost, oper, product, 12.0, 0.1,
                                                  QDateTime(today.addDays(-daysAgo), QTime(12, 0))}),
                  0);
    TfrmArxiv *arxiv = program->frmArxiv.get();
    frmMain->onArchive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(arxiv));
    desktop::settle(300);
    const auto rows = [&] { return arxiv->DBGrid1->model()->rowCount(); };
    ASSERT_EQ(rows(), 4);
    // The day selected by a double click, or the first field reached with
    // Tab; the digits typed on (the date edit moves from day to month to
    // year by itself).
    const struct {
        QDateEdit *picker;
        QDate date;
        const char *finish; // "click": on the grid; else the key
        int rows;
        const char *typed;  // the date's format as typed: with its dots or digits only
    } cases[] = {{arxiv->Picker1, today.addDays(-5), "click", 3, "dd.MM.yyyy"},
                 {arxiv->Picker2, today.addDays(-2), "Return", 1, "ddMMyyyy"}};
    for (const auto &c : cases) {
        if (c.picker == arxiv->Picker1) {
            const QPoint day = c.picker->mapToGlobal(QPoint(10, c.picker->height() / 2));
            ASSERT_TRUE(desktop::xdo({QStringLiteral("mousemove"), QString::number(day.x()), QString::number(day.y()),
                                      QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                      QStringLiteral("1")}));
            desktop::settle();
        } else { // from the field before it
            click(arxiv->Picker1);
            key(QStringLiteral("Tab"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.picker->hasFocus(); }, 2000));
        desktop::type(c.date.toString(QString::fromLatin1(c.typed)));
        ASSERT_EQ(c.picker->date(), c.date) << c.picker->text().toStdString();
        if (QLatin1String(c.finish) == QLatin1String("click"))
            click(arxiv->DBGrid1->viewport(), QPoint(5, 5));
        else
            key(QString::fromLatin1(c.finish));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == c.rows; }, 3000)) << c.finish << ": " << rows() << " rows";
        EXPECT_TRUE(arxiv->filter().on);
    }
}

// Esc closes the archive's windows one at a time, the one in front first,
// as it closes "Статистика"; the protocol also has its own "Закрыть".
TEST_F(OnDesktop, EscClosesTheArchiveWindowsFrontFirst)
{
    ASSERT_GT(archive::append(archive::Result{QStringLiteral("E-1"), templateId(QStringLiteral("ГОСТ 13586.5-93")), oper,
                                              product, 12.5, 0.1, QDateTime::currentDateTime()}),
              0);
    TfrmArxiv *arxiv = program->frmArxiv.get();
    TfrmProtokol *protocol = program->frmProtokol.get();
    const auto open = [&] {
        frmMain->onArchive();
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == arxiv; }, 3000));
        desktop::settle(300);
        arxiv->DBGrid1->selectRow(0);
    };
    open();
    const struct {
        QPushButton *button; // opens the window in front
        std::function<QWidget *()> front;
    } cases[] = {{arxiv->btnAudit, [&]() -> QWidget * { return arxiv->auditForm; }},
                 {arxiv->btnProt, [&]() -> QWidget * { return protocol; }},
                 {arxiv->btnStats, [&]() -> QWidget * { return arxiv->stats; }}};
    for (const auto &c : cases) {
        click(c.button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.front() && active() == c.front(); }, 3000)) << c.button->text().toStdString();
        key(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.front()->isVisible(); }, 2000)) << c.button->text().toStdString();
        EXPECT_TRUE(arxiv->isVisible()) << c.button->text().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == arxiv; }, 3000)) << c.button->text().toStdString();
    }
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !arxiv->isVisible(); }, 2000));

    open();
    click(arxiv->btnProt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return protocol->isVisible(); }, 3000));
    click(protocol->btnClose);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !protocol->isVisible(); }, 2000));
}

// "Статистика" lists products in the order of the program's lists and shows
// a dash, not 0, for the spread of a single result.
TEST_F(OnDesktop, StatisticsTableInRussianOrderWithADashForOneResult)
{
    const qint64 gost = templateId(QStringLiteral("ГОСТ 13586.5-93"));
    const QStringList names{QStringLiteral("Ёрш"), QStringLiteral("Арбуз"), QStringLiteral("абрикос")};
    const QDateTime now = QDateTime::currentDateTime();
    QHash<QString, int> ids;
    for (const QString &n : names) {
        ids[n] = frmInitCell->dsProduct->addName(n);
        ASSERT_GT(archive::append(archive::Result{n, gost, oper, ids[n], 12.0, 0.1, now}), 0);
    }
    ASSERT_GT(archive::append(archive::Result{QStringLiteral("2"), gost, oper, ids[QStringLiteral("Арбуз")], 13.0, 0.1, now}), 0);
    TfrmArxiv *arxiv = program->frmArxiv.get();
    frmMain->onArchive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(arxiv));
    desktop::settle(300);
    click(arxiv->btnStats);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arxiv->stats && active() == arxiv->stats; }, 3000));
    TfrmStats *s = arxiv->stats;
    ASSERT_EQ(s->table->rowCount(), 3);
    const QStringList expected{QStringLiteral("абрикос"), QStringLiteral("Арбуз"), QStringLiteral("Ёрш")};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(s->table->item(r, 0)->text(), expected[r]) << r;
        EXPECT_EQ(s->table->item(r, 4)->text() == QStringLiteral("—"), expected[r] != QStringLiteral("Арбуз")) << r;
    }
    key(QStringLiteral("Escape"));
}
