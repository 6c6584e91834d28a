// Every window of the program on small screens, placed by the window
// manager as it really places them (xsession.sh --screen gives the size):
// each stands whole on the screen, title bar included, so it can be moved
// and closed; the loading form opens over the main window beside the cell
// being loaded; the processing screen scrolls where the screen is narrower
// than it.
#include "desktop/xdo.h"
#include "e2e/programonsim.h"

#include "ui/main/aboutbox.h"
#include "ui/service/ctemp.h"
#include "ui/service/form8.h"
#include "ui/service/formset.h"
#include "ui/service/sten.h"
#include "workflow/archive/archivestore.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmaudit.h"
#include "workflow/archive/frmprotokol.h"
#include "workflow/archive/frmstats.h"
#include "workflow/templates/mastergost.h"

#include <QRegularExpression>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QGraphicsView>
#include <QScrollBar>
#include <QToolBar>
#include <QTableView>
#include <optional>

namespace {

std::string text(const QRect &r)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y())
        .toStdString();
}

struct ScreensOnDesktop : e2e::ProgramOnSim {
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through xsession.sh";
        ProgramOnSim::SetUp();
        asks.exec = [](QDialog *d) { return d->exec(); };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
        desktop::settle(500);
    }

    QRect screen() const { return frmMain->screen()->availableGeometry(); }

    // The window's frame as the X server has it: the client's place and size
    // from the server (xwininfo), the frame's widths from what the window
    // manager announces (_NET_FRAME_EXTENTS: left, right, top, bottom).
    static QRect xFrame(QWidget *w)
    {
        const QString id = QString::number(w->winId());
        const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).text();
        const auto number = [&](const char *field) {
            const auto m = QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(field))).match(info);
            return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
        };
        const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y"), width = number("Width"),
                   height = number("Height");
        if (!x || !y || !width || !height)
            return {};
        QRect r(*x, *y, *width, *height);
        const QString ext =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}).text();
        static const QRegularExpression four(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
        if (const auto m = four.match(ext); m.hasMatch())
            r = r.marginsAdded(QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt()));
        else if (desktop::windowManager())
            return {}; // a managed window always has its frame announced
        return r;
    }

    // The window's frame, as the window manager drew it, whole on the screen.
    void expectWhole(QWidget *w, const char *name)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << name;
        desktop::settle(600); // the window manager's placement and frame
        // A window made smaller than its design for this screen may reach the
        // X server later on a busy machine: its frame is read until it is
        // whole on the screen, for a few seconds at most.
        QRect f;
        (void)QTest::qWaitFor(
            [&] {
                f = xFrame(w);
                return f.isValid() && screen().contains(f);
            },
            5000);
        ASSERT_TRUE(f.isValid()) << name << ": no frame known";
        if (desktop::windowManager()) {
            EXPECT_GE(w->mapToGlobal(QPoint(0, 0)).y() - f.top(), 10) << name << ": no title bar drawn";
        }
        EXPECT_TRUE(screen().contains(f)) << name << ": frame " << text(f) << " on the screen " << text(screen());
        // VOREN_DESKTOP_SHOTS=DIR keeps a picture of the screen for a person to look at.
        if (const QString dir = qEnvironmentVariable("VOREN_DESKTOP_SHOTS"); !dir.isEmpty())
            frmMain->screen()->grabWindow(0).save(QStringLiteral("%1/%2x%3-%4.png")
                                                      .arg(dir)
                                                      .arg(frmMain->screen()->size().width())
                                                      .arg(frmMain->screen()->size().height())
                                                      .arg(QString::fromLatin1(name).replace(' ', '-')));
    }

    // Opens a modal dialog with open() and checks it while it is up.
    void expectWholeModal(const std::function<void()> &open, const char *name)
    {
        bool ran = false;
        desktop::whenModal(
            [&](QWidget *m) {
                expectWhole(m, name);
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->reject();
            },
            &ran);
        open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran && !QApplication::activeModalWidget(); }, 20000)) << name;
    }
};

} // namespace

TEST_F(ScreensOnDesktop, EveryWindowStandsWholeOnTheScreen)
{
    expectWhole(frmMain, "main window");

    // The loading form: over the main window, the cell being loaded in sight.
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    TContainerCell *cell = frmMain->cell(5);
    desktop::click(cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frmInitCell->isVisible(); }, 3000));
    expectWhole(frmInitCell, "loading form");
    const QRect cellRect(cell->mapToGlobal(QPoint(0, 0)), cell->size());
    EXPECT_FALSE(frmInitCell->frameGeometry().intersects(cellRect))
        << "loading form " << text(frmInitCell->frameGeometry()) << " covers the cell " << text(cellRect);
    EXPECT_TRUE(frmMain->frameGeometry().intersects(frmInitCell->frameGeometry())) << "not over the main window";
    frmInitCell->close();

    // The processing screen: whole, and scrolled where it is wider than the screen.
    ASSERT_NE(loadCell(8, QStringLiteral("S-1"), false), nullptr);
    expectWhole(frmProcessing, "processing screen");
    auto *area = frmProcessing->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    ASSERT_NE(area, nullptr);
    const QWidget *content = area->widget();
    const bool narrower = area->viewport()->width() < content->minimumWidth();
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), narrower);
    if (narrower) { // the step button is reached by scrolling
        area->ensureWidgetVisible(frmProcessing->btnGo);
        desktop::settle();
        const QRect go(frmProcessing->btnGo->mapTo(area->viewport(), QPoint(0, 0)), frmProcessing->btnGo->size());
        EXPECT_TRUE(area->viewport()->rect().contains(go));
    }
    frmProcessing->close();

    // The archive and the windows it opens; the result has a record, so
    // its protocol is the A4 page.
    archive::Result result{QStringLiteral("S-1"), templateId(QStringLiteral("ГОСТ 13586.5-93")), oper, product,
                           12.5, 0.1, QDateTime::currentDateTime()};
    testrecord::Archived rec;
    rec.installation = QStringLiteral("У-1");
    rec.record.method = {QStringLiteral("ГОСТ 13586.5-93"), 105, 130, 30, 20, 40, 2, true};
    testrecord::Stage dry;
    dry.status = 6;
    dry.start = result.when.addSecs(-3600);
    dry.end = result.when.addSecs(-1200);
    dry.readings = {{0, 100}, {600, 130}};
    rec.record.stages = {dry};
    rec.bottles = {{1, QStringLiteral("1"), 10, 20, 18.75, {}, {}, {}, 6}};
    rec.verdict = testrecord::check(rec.record);
    result.record = rec;
    archive::append(result);
    TfrmArxiv *arxiv = program->frmArxiv.get();
    frmMain->onArchive();
    expectWhole(arxiv, "archive");
    arxiv->DBGrid1->selectRow(0);
    arxiv->btnStatsClick();
    ASSERT_NE(arxiv->stats, nullptr);
    expectWhole(arxiv->stats, "statistics");
    arxiv->stats->close();
    arxiv->btnAuditClick();
    ASSERT_NE(arxiv->auditForm, nullptr);
    expectWhole(arxiv->auditForm, "deletions");
    arxiv->auditForm->close();
    // The list's print preview: its print button in sight, the page's whole
    // width too.
    bool previewed = false;
    desktop::whenModal(
        [&](QWidget *m) {
            expectWhole(m, "list preview");
            auto *bar = m->findChild<QToolBar *>();
            auto *page = m->findChild<QGraphicsView *>();
            if (bar && page && !bar->actions().isEmpty()) {
                QAction *first = bar->actions().first();
                EXPECT_EQ(first->text(), QCoreApplication::translate("QPrintPreviewDialog", "Print"));
                QWidget *button = bar->widgetForAction(first);
                EXPECT_TRUE(button && button->isVisible()) << "print button folded away";
                EXPECT_FALSE(page->horizontalScrollBar()->isVisible()) << "the page is cut at the side";
            } else {
                ADD_FAILURE() << "no tool bar or page view";
            }
            static_cast<QDialog *>(m)->reject();
        },
        &previewed);
    arxiv->btnReportClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewed && !QApplication::activeModalWidget(); }, 20000));

    arxiv->btnProtClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->frmProtokol->isVisible(); }, 3000));
    expectWhole(program->frmProtokol.get(), "protocol");
    // The page's whole width in sight where the screen has it; its height
    // reached by scrolling.
    EXPECT_TRUE(program->frmProtokol->recordView->isVisible());
    QScrollArea *protocolArea = program->frmProtokol->scroll;
    const QWidget *protocolPage = program->frmProtokol->page;
    EXPECT_EQ(protocolArea->horizontalScrollBar()->isVisible(),
              protocolArea->viewport()->width() < protocolPage->width());
    EXPECT_LE(protocolPage->width(), screen().width() - 20) << "an A4 page fits the width of every screen tried";
    EXPECT_FALSE(protocolArea->horizontalScrollBar()->isVisible()) << "the page is cut at the side";
    EXPECT_GE(protocolArea->verticalScrollBar()->maximum() + protocolArea->viewport()->height(), protocolPage->height());
    program->frmProtokol->close();
    arxiv->close();

    // The dialogs of the main window.
    expectWholeModal([&] { program->formset->exec(); }, "settings");
    expectWholeModal([&] { program->mastergost->run(); }, "template wizard");
    expectWholeModal([&] { program->ctemp->exec(); }, "heat-up chart");
    expectWholeModal([&] { program->Form8->exec(); }, "heat-up time");
    expectWholeModal([&] { program->sten->exec(); }, "heater service");
    expectWholeModal([&] { Taprog(frmMain).exec(); }, "about box");
}
