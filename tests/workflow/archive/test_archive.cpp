// The archive form, its protocol, the printed list, the workbook and the
// ulma-db forms of the same outputs, on a temporary archive.
#include "support/archivefixture.h"
#include "support/asklog.h"

#include "model/testrecord.h"
#include "workflow/archive/archiveexport.h"
#include "workflow/archive/arxivmodel.h"
#include "workflow/archive/deletereason.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmprotokol.h"
#include "workflow/archive/listreport.h"
#include "workflow/processing/weighttyping.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

namespace {

// The day the range tests turn on; putAroundTheDay places records around its first and last
// seconds.
const QString kDay = QStringLiteral("2026-03-10");

// Fixture on a temporary archive; put stores one result from a sample number and an ISO date-time
// and returns its row id, which the delete test compares with the selection.
struct Archive : ArchiveFixture {
    // Around one day: its first and last second, and a second outside on each side.
    void putAroundTheDay()
    {
        put(QStringLiteral("before"), QStringLiteral("2026-03-09T23:59:59"));
        put(QStringLiteral("first"), QStringLiteral("2026-03-10T00:00:00"));
        put(QStringLiteral("late"), QStringLiteral("2026-03-10T23:59:59"));
        // One second after the next day begins, so the next day's own range holds exactly one
        // record.
        put(QStringLiteral("after"), QStringLiteral("2026-03-11T00:00:01"));
    }
    // Keeps the rows' order, so comparing lists checks the newest-first sorting as well as which
    // records came back.
    static QStringList nps(const QVector<archive::Row> &rows)
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.Np;
        return out;
    }
};

struct ArchiveForm : Archive {
    // Members are built in declaration order and destroyed in reverse, so form, which holds a
    // pointer to protokol, is destroyed before protokol is.
    AskLog asks;
    TfrmProtokol protokol;
    TfrmArxiv form;
    void SetUp() override
    {
        Archive::SetUp();
        // A fixed now makes the second picker's default date and the suggested export name
        // predictable: 20 March 2026.
        form.now = [] { return QDateTime(QDate(2026, 3, 20), QTime(9, 0)); };
        form.setProtocolForm(&protokol);
    }
    void showForm()
    {
        form.show();
        // Waiting for exposure gives the grid its geometry, which visualRect and the mouse clicks
        // depend on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Reads the display text through the model, as the grid shows it.
    QString cell(int row, int column) const { return form.model->index(row, column).data().toString(); }
    void clickRow(int row, bool twice = false)
    {
        // Aims at the sample-number column of the wanted row, wherever the rows have moved.
        const QRect r = form.DBGrid1->visualRect(form.model->index(row, archive::colNp));
        QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
        // A double click follows the single click and opens that row's protocol.
        if (twice)
            QTest::mouseDClick(form.DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Opens a picker's drop-down with its arrow and closes it again.
    void closeUp(QDateEdit *picker)
    {
        // A click six pixels from the right edge lands on the drop-down arrow rather than on a
        // date section.
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));
        // The calendar pops up in a window of its own, not inside the picker.
        QWidget *popup = picker->calendarWidget()->window();
        ASSERT_TRUE(popup->isVisible());
        // Escape closes the drop-down without picking a day; the closing alone is what applies the
        // range.
        QTest::keyClick(popup, Qt::Key_Escape);
        ASSERT_FALSE(popup->isVisible());
    }
};

} // namespace

TEST_F(Archive, OneDayRangeKeepsTheLateEveningAndNotTheNextDay)
{
    putAroundTheDay();
    const QDate d = QDate::fromString(kDay, Qt::ISODate);
    // The day's range takes its first and last second and leaves out the records one second to
    // either side, newest first.
    EXPECT_EQ(nps(archive::rows({true, d, d})), (QStringList{"late", "first"}));
    // Starting a day earlier adds the 23:59:59 record of that day.
    EXPECT_EQ(nps(archive::rows({true, d.addDays(-1), d})), (QStringList{"late", "first", "before"}));
    // The next day's range holds only the record at 00:00:01.
    EXPECT_EQ(nps(archive::rows({true, d.addDays(1), d.addDays(1)})), (QStringList{"after"}));
    // A default filter is off and returns every record.
    EXPECT_EQ(archive::rows({}).size(), 4);
    // countRows agrees with the number of rows the same filter returns.
    EXPECT_EQ(archive::countRows({true, d, d}), 2);
}

TEST_F(ArchiveForm, OpensUnfilteredThenFiltersWhenAPickerDropDownCloses)
{
    putAroundTheDay();
    showForm();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Архив измерений"));
    // The first picker opens at a fixed early date, and the second opens at now's date.
    EXPECT_EQ(form.Picker1->date(), QDate(2011, 12, 1));
    EXPECT_EQ(form.Picker2->date(), QDate(2026, 3, 20));
    // Both pickers have dates, but the form still shows all four records.
    EXPECT_EQ(form.model->rowCount(), 4); // the pickers' range is not applied yet
    const QStringList titles{"№", "Дата", "№ пробы", "Оператор", "Продукт", "W", " ∆W", "ГОСТ"};
    // -1 marks a column whose width is not checked.
    const int widths[] = {50, -1, 70, 120, 100, 57, 60, 117};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(form.model->headerData(c, Qt::Horizontal).toString(), titles[c]);
        if (widths[c] > 0) {
            EXPECT_EQ(form.DBGrid1->columnWidth(c), widths[c]) << c;
        }
    }
    // Column 0 numbers the rows from 1 in display order.
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(3, 0), "4");
    // Row 0 is the newest record.
    EXPECT_EQ(cell(0, archive::colNp), "after");
    // Dates are shown as day.month.year with seconds.
    EXPECT_EQ(cell(0, archive::colData), "11.03.2026 00:00:01");
    // percentText(12.3456) is the W the test expects for a record put without its own value.
    EXPECT_EQ(cell(0, archive::colVlaznost), archive::percentText(12.3456));

    const QDate d = QDate::fromString(kDay, Qt::ISODate);
    form.Picker1->setDate(d);
    form.Picker2->setDate(d);
    // setDate alone leaves the view unfiltered.
    EXPECT_EQ(form.model->rowCount(), 4); // typing a date alone does not filter
    // Closing the second picker's drop-down applies both dates at once.
    closeUp(form.Picker2);
    ASSERT_EQ(form.model->rowCount(), 2);
    EXPECT_EQ(cell(0, archive::colNp), "late");
    // After filtering, numbering restarts at 1, although 'late' was row 2 of the full list.
    EXPECT_EQ(cell(0, 0), "1"); // Npp is the position in the filtered view
    EXPECT_EQ(cell(1, archive::colNp), "first");

    // Shown again: the filter is off and the pickers are reset.
    form.hide();
    // Hiding and showing again drops the filter and resets the first picker to its start date.
    showForm();
    EXPECT_EQ(form.model->rowCount(), 4);
    EXPECT_EQ(form.Picker1->date(), QDate(2011, 12, 1));
}

TEST_F(ArchiveForm, DeleteNamesTheResultTakesAReasonAndRemovesOnlyTheSelectedRowByItsKey)
{
    put("a", "2026-03-01T10:00:00");
    // The id of the middle record is what the selection must resolve to.
    const qint64 middle = put("b", "2026-03-02T10:00:00", 12.5);
    put("c", "2026-03-03T10:00:00");
    showForm();
    // Rows run newest first, c, b, a, so row 1 is b.
    clickRow(1);
    ASSERT_EQ(form.selectedId(), middle);
    // The question names the result; "Удалить" waits for a reason; a
    // reason of blanks is none.
    QStringList questions;
    QString reason;
    // The dialog hook takes the place of exec: it works the reason field and answers instead of
    // waiting for the operator.
    asks.exec = [&](QDialog *d) {
        auto *q = qobject_cast<DeleteReasonDialog *>(d);
        // Any other dialog is declined.
        if (!q)
            return int(QDialog::Rejected);
        questions << q->question();
        QAbstractButton *del = q->buttons()->buttons().value(0);
        EXPECT_EQ(del->text(), QStringLiteral("Удалить"));
        // Удалить starts disabled, before any reason is typed.
        EXPECT_FALSE(del->isEnabled());
        q->reasonEdit()->setText(QStringLiteral("   "));
        EXPECT_FALSE(del->isEnabled());
        q->reasonEdit()->setText(reason);
        // The button is enabled only when the reason holds something other than blanks.
        EXPECT_EQ(del->isEnabled(), !reason.trimmed().isEmpty());
        // The first click runs with an empty reason, so it is declined and nothing may be deleted.
        return int(reason.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
    };
    QTest::mouseClick(form.btnDel, Qt::LeftButton);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Удалить выделенную запись?")));
    // The question names the sample, product, date-time and W, with 12.5 written in its shortest
    // decimal form.
    const QString named = QStringLiteral("Проба «b», %1, 02.03.2026 10:00:00, W = %2 %")
                              .arg(form.model->rowAt(1).Pr_name, weighttyping::shortestDecimal(12.5));
    EXPECT_TRUE(questions[0].contains(named)) << questions[0].toStdString();
    // After the declined question, all three records remain.
    EXPECT_EQ(archive::rows().size(), 3);

    // A result archived meanwhile moves the rows; the selected key still goes.
    put("d", "2026-03-04T10:00:00");
    // The open form picks up d by itself; the rows are now d, c, b, a, so b has moved to row 2.
    EXPECT_EQ(form.model->rowCount(), 4);
    clickRow(2);
    // The selection resolves to the same id after the move, so deletion goes by key, not by
    // position.
    ASSERT_EQ(form.selectedId(), middle);
    reason = QStringLiteral("  повторная проба  ");
    QTest::mouseClick(form.btnDel, Qt::LeftButton);
    // Only b is gone, and the others keep their newest-first order.
    EXPECT_EQ(nps(archive::rows()), (QStringList{"d", "c", "a"}));
    EXPECT_EQ(form.model->rowCount(), 3);
    // Numbering closes the gap, so the last row is 3.
    EXPECT_EQ(cell(2, 0), "3");
    QSqlQuery trail = db::exec("select reason from audit");
    ASSERT_TRUE(trail.next());
    // The reason is stored with its surrounding blanks trimmed.
    EXPECT_EQ(trail.value(0).toString(), QStringLiteral("повторная проба"));
    // Without a reason nothing is deleted, whoever calls.
    EXPECT_THROW(archive::remove(archive::rows().first().id, QStringLiteral(" ")), archive::DeleteRefused);
    EXPECT_EQ(archive::rows().size(), 3);

    // An empty list: nothing to ask about.
    db::exec("delete from Analizy");
    form.hide();
    showForm();
    questions.clear();
    asks.texts.clear();
    QTest::mouseClick(form.btnDel, Qt::LeftButton);
    QTest::mouseClick(form.btnProt, Qt::LeftButton);
    // Neither delete nor protocol asks anything or opens a window on an empty list.
    EXPECT_TRUE(asks.texts.isEmpty());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(protokol.isVisible());
}

// A filter date typed as it is written: the field moves on by itself once
// a part is full, and the dot typed after that does not skip a part.
TEST_F(ArchiveForm, AFilterDateTypedWithOrWithoutItsDotsIsTheDateTyped)
{
    showForm();
    // The same day written four ways: with dots, with a one-digit day, without dots, and with a
    // one-digit month.
    for (const char *typed : {"08.12.2026", "8.12.2026", "08122026", "08.1.2026"}) {
        form.Picker1->setFocus();
        // A known date and the day section selected give every typing the same start.
        form.Picker1->setDate(QDate(2011, 1, 1));
        form.Picker1->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(form.Picker1, QString::fromLatin1(typed));
        // Only the one-digit month gives January; the other three give 8 December.
        const QDate want = QLatin1String(typed) == QLatin1String("08.1.2026") ? QDate(2026, 1, 8) : QDate(2026, 12, 8);
        EXPECT_EQ(form.Picker1->date(), want) << typed << ": " << form.Picker1->text().toStdString();
    }
}

TEST_F(ArchiveForm, ProtocolOfARowShowsItsArchivedMoment)
{
    // Two records: the older 7-Б at the last second of 10 March, and the newer 8 the next morning.
    put("7-Б", "2026-03-10T23:59:59", 9.5);
    put("8", "2026-03-11T08:00:00");
    showForm();
    // Rows run newest first, so row 1 is 7-Б, and the double click opens its protocol.
    clickRow(1, true);
    ASSERT_TRUE(protokol.isVisible());
    EXPECT_EQ(protokol.windowTitle(), QStringLiteral("Отчет"));
    // The date label shows the archived day, formatted by protocolDate, not today's date.
    EXPECT_EQ(protokol.lblData->text(), protocolDate(QDate(2026, 3, 10)));
    EXPECT_EQ(protokol.lblTime->text(), "23:59:59");
    EXPECT_EQ(protokol.lblNp->text(), "7-Б");
    // The fixture's formula-like product name is shown as the text it is.
    EXPECT_EQ(protokol.lblProduct->text(), "=HYPERLINK(\"http://x\")");
    EXPECT_EQ(protokol.lblOperator->text(), "O'Brien \"Старший\"");
    EXPECT_EQ(protokol.lblGOST->text(), "ГОСТ 13586.5-93");
    // The W label is built from W=, the grid's percentText of the stored value, and a per cent
    // sign.
    EXPECT_EQ(protokol.lblW->text(), "W=" + archive::percentText(9.5) + "%");
    EXPECT_EQ(protokol.lblUnit->text(), "на ВТУ ВОРЕН-8-2");

    protokol.hide();
    clickRow(0);
    // A single click on row 0 and then the protocol button open the protocol of the selected
    // record.
    QTest::mouseClick(form.btnProt, Qt::LeftButton);
    ASSERT_TRUE(protokol.isVisible());
    EXPECT_EQ(protokol.lblNp->text(), "8");
}

// Two parallel results that close are ordinary: W and ∆W of a few
// ten-thousandths are shown and printed as plain decimals.
TEST_F(ArchiveForm, SmallResultsAreShownAsPlainDecimals)
{
    put("small", "2026-03-10T12:00:00", 0.0004, 0.0001);
    // The decimal separator comes from the weight locale, so the expected text is built with it.
    const QString point = weighttyping::weightLocale().decimalPoint();
    showForm();
    EXPECT_EQ(cell(0, archive::colVlaznost), "0" + point + "0004");
    EXPECT_EQ(cell(0, archive::colDW), "0" + point + "0001");
    // fill takes the protocol built from the archived record, found by its id.
    protokol.fill(protocolFromArchive(*archive::rowById(archive::rows()[0].id)));
    EXPECT_EQ(protokol.lblW->text(), "W=0" + point + "0004%");
}

TEST_F(Archive, SmallResultsArePrintedAsPlainDecimals)
{
    put("small", "2026-03-10T12:00:00", 0.0009, 0.0001);
    const QString id = QString::number(archive::rows().last().id);
    const QString point = weighttyping::weightLocale().decimalPoint();
    QTemporaryDir out;
    // An empty string means the list PDF was written.
    ASSERT_EQ(archive::writeListReportPdf(out.filePath("list.pdf"), {}), QString());
    const QString list = pdfText(out.filePath("list.pdf"));
    EXPECT_TRUE(list.contains("0" + point + "0009")) << list.toStdString();
    // The test's own connection is closed before a separate tool process opens the same database
    // file.
    db::closeThreadConnection();
    QString err;
    // The protocol subcommand takes the database, the record id and the output path; exit code 0
    // means success.
    ASSERT_EQ(run(QStringLiteral(ULMA_DB_TOOL), {"protocol", tdb.path(), id, out.filePath("p.pdf")}, &err), 0)
        << err.toStdString();
    const QString prot = pdfText(out.filePath("p.pdf"));
    EXPECT_TRUE(prot.contains("W=0" + point + "0009%")) << prot.toStdString();
    // Its information names the sample and the program that wrote it.
    QByteArray info;
    run(QStringLiteral("pdfinfo"), {out.filePath("p.pdf")}, nullptr, &info);
    const QString infoText = QString::fromUtf8(info);
    // The title must go on past 'проба' with at least one non-blank character, the sample number.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Title: +Протокол измерений, проба \\S")).match(infoText).hasMatch())
        << info.toStdString();
    EXPECT_TRUE(infoText.contains(QStringLiteral("VOREN8"))) << info.toStdString();
}

// Names from the operator or the database are shown as typed, never as
// markup: a product named with tags is neither bold nor fetches an image on
// screen, as the printed page shows the tags too.
TEST_F(ArchiveForm, ProtocolShowsNamesWithMarkupAsTyped)
{
    const QString markup = QStringLiteral("<b>bold</b><img src=\"file:///etc/hostname\">");
    // The same markup goes into the product, sample, operator and method fields.
    protokol.showProtocol({QStringLiteral("01.03.2026"), QStringLiteral("08:00:00"), markup, markup, markup,
                           markup, QStringLiteral("W=1%")});
    for (QLabel *l : {protokol.lblProduct, protokol.lblNp, protokol.lblOperator, protokol.lblGOST}) {
        EXPECT_EQ(l->text(), markup);
        // Rendered as rich text the label would be as wide as "bold".
        EXPECT_GE(l->sizeHint().width(), l->fontMetrics().horizontalAdvance(markup)) << l->objectName().toStdString();
    }
}

TEST_F(ArchiveForm, ProtocolPrintsThePageWithoutItsButtonWhateverTheDialogSays)
{
    put("42", "2026-03-10T12:00:00");
    QTemporaryDir out;
    const QString pdf = out.filePath("print.pdf");
    // The protocol is filled from the only archived record before it is shown.
    protokol.fill(protocolFromArchive(*archive::rowById(archive::rows()[0].id)));
    protokol.show();
    bool buttonWasHidden = false;
    // The dialog hook turns the printer into a PDF writer on a file and reports acceptance, so
    // printing runs with no dialog on screen.
    protokol.runPrintDialog = [&](QPrinter &p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    QTest::mouseClick(protokol.Button1, Qt::LeftButton);
    // The button is shown again once printing is done.
    EXPECT_TRUE(protokol.Button1->isVisible());
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Протокол измерений")) << text.toStdString();
    EXPECT_TRUE(text.contains("на ВТУ ВОРЕН-8-2"));
    EXPECT_TRUE(text.contains("42"));
    EXPECT_FALSE(text.contains("Печать"));

    protokol.runPrintDialog = [&](QPrinter &) {
        // Records whether the button was already hidden while the dialog was still deciding.
        buttonWasHidden = !protokol.Button1->isVisible();
        return false;
    };
    QTest::mouseClick(protokol.Button1, Qt::LeftButton);
    EXPECT_FALSE(buttonWasHidden);
    EXPECT_TRUE(protokol.Button1->isVisible());
    // savePdf writes the same page without any dialog; an empty string means success.
    EXPECT_EQ(protokol.savePdf(out.filePath("saved.pdf")), QString());
    EXPECT_TRUE(pdfText(out.filePath("saved.pdf")).contains("Протокол измерений"));
}

TEST_F(ArchiveForm, PrintListPreviewsTheFilteredRows)
{
    for (int i = 0; i < 40; ++i)
        put(QString::number(i), QDateTime(QDate(2026, 3, 9), QTime(12, 0)).addSecs(i * 3600).toString(Qt::ISODate));
    showForm();
    int pagesAll = 0, pagesDay = 0;
    int *pages = &pagesAll;
    // The preview hook replaces the dialog's exec, and updatePreview renders the pages so
    // pageCount is real.
    form.runPreview = [&](QPrintPreviewDialog &d) {
        auto *view = d.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(view, nullptr);
        view->updatePreview();
        *pages = view->pageCount();
    };
    QTest::mouseClick(form.btnReport, Qt::LeftButton);
    EXPECT_EQ(pagesAll, 2); // 40 rows: 28 under the title, 12 on the next page
    form.Picker1->setDate(QDate(2026, 3, 10));
    form.Picker2->setDate(QDate(2026, 3, 10));
    // Calling the close-up handler directly applies the picked range without opening the
    // drop-down.
    form.Picker1CloseUp();
    // The pointer is switched so the second preview's count goes into pagesDay.
    pages = &pagesDay;
    QTest::mouseClick(form.btnReport, Qt::LeftButton);
    EXPECT_EQ(pagesDay, 1); // the day's 24 rows
    EXPECT_EQ(form.model->rowCount(), 24);
}

TEST_F(ArchiveForm, NewResultShowsUpWhileTheFormIsOpen)
{
    showForm();
    EXPECT_EQ(form.model->rowCount(), 0);
    put("new", "2026-03-12T10:00:00");
    // The open grid picks up the new record without being reopened.
    ASSERT_EQ(form.model->rowCount(), 1);
    EXPECT_EQ(cell(0, archive::colNp), "new");
}

TEST_F(Archive, FormOpensCentredOnTheMainWindowButNeverOffTheScreen)
{
    QWidget main;
    main.setGeometry(0, 0, 200, 150); // narrower than the list, at the screen's corner
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The form gets the small window as its parent, and that window is what it centres on.
    TfrmArxiv form(&main);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect free = main.screen()->availableGeometry();
    // Centred on a 200×150 window at the corner, the form's left and top would fall off the
    // screen, so they must stay inside the available area.
    EXPECT_GE(form.x(), free.left());
    EXPECT_GE(form.y(), free.top());
    form.hide();
    // The small window now sits centred on the screen.
    main.setGeometry(free.center().x() - 100, free.center().y() - 75, 200, 150);
    TfrmArxiv centred(&main);
    centred.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&centred));
    // Centring is checked only when the form fits the screen, because otherwise keeping it on
    // screen comes first.
    if (centred.width() <= free.width() && centred.height() <= free.height()) {
        // Two pixels of slack absorb the rounding of half-pixel centres.
        EXPECT_NEAR(centred.geometry().center().x(), main.geometry().center().x(), 2);
        EXPECT_NEAR(centred.geometry().center().y(), main.geometry().center().y(), 2);
    }
}

TEST_F(Archive, ListReportPutsWholeRowsOnPagesWithTheirHeader)
{
    // Sixty records an hour apart from 1 January 01:00, named N001 to N060 with zero-padded
    // numbers.
    for (int i = 1; i <= 60; ++i)
        put(QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')),
            QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 3600).toString(Qt::ISODate));
    QTemporaryDir out;
    const QString pdf = out.filePath("list.pdf");
    ASSERT_EQ(archive::writeListReportPdf(pdf, {}), QString());
    // The extracted text separates pages with form feeds, and empty pieces are dropped.
    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3); // 28 rows under the title, 30 on a full page, 2 left
    // The report title appears on the first page only.
    EXPECT_TRUE(pages[0].contains("Результаты измерений влажности"));
    EXPECT_FALSE(pages[1].contains("Результаты измерений влажности"));
    // Every page repeats the column headers.
    for (const QString &p : pages)
        for (const char *t : {"Дата", "Продукт", "№ пробы", "Оператор", "ГОСТ"})
            EXPECT_TRUE(p.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(pages[0].contains("Установка")); // a local archive has one installation
    // A row line is a 2026 date-time followed, later on the line, by a sample number.
    const QRegularExpression rowLine(QStringLiteral("(\\d\\d\\.\\d\\d\\.2026 \\d\\d:\\d\\d:\\d\\d).*(N\\d\\d\\d)"));
    int rows = 0;
    QStringList seen;
    for (const QString &p : pages) {
        int onPage = 0;
        for (const QString &line : p.split(QLatin1Char('\n'))) {
            const auto m = rowLine.match(line);
            if (!m.hasMatch())
                continue;
            ++onPage;
            seen << m.captured(2);
            // Each row carries the stored W, formatted as the grid formats it.
            EXPECT_TRUE(line.contains(archive::percentText(12.3456))) << line.toStdString();
        }
        rows += onPage;
    }
    // All 60 rows are found, so none was lost at a page break.
    EXPECT_EQ(rows, 60);
    EXPECT_EQ(seen.first(), "N060"); // newest first
    EXPECT_EQ(seen.last(), "N001");
    // There are sixty distinct numbers, so no row was printed twice across pages.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 60);

    // The same filter as the grid.
    ASSERT_EQ(archive::writeListReportPdf(pdf, {true, QDate(2026, 1, 2), QDate(2026, 1, 2)}), QString());
    const QString day = pdfText(pdf);
    EXPECT_TRUE(day.contains("N024"));
    EXPECT_TRUE(day.contains("N047"));
    // N023 falls at 1 January 23:00 and N048 at 3 January 00:00, both outside the range.
    EXPECT_FALSE(day.contains("N023"));
    EXPECT_FALSE(day.contains("N048"));
    // A folder that does not exist: a reason, no file.
    EXPECT_FALSE(archive::writeListReportPdf(out.filePath("none/list.pdf"), {}).isEmpty());
}

TEST_F(Archive, PdfWriterReplacesTheFileOnlyWithAWholeDocument)
{
    QTemporaryDir out;
    const QString pdf = out.filePath("x.pdf");
    {
        // A file already sits at the path, with known content.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    // The painting callback throws a database error partway through the document.
    const QString error = archive::writePdf(pdf, QStringLiteral("Заголовок"), [](QPagedPaintDevice &) {
        throw db::DbError(QStringLiteral("Архив недоступен"));
    });
    // The exception's message comes back as the error text.
    EXPECT_EQ(error, QStringLiteral("Архив недоступен"));
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The earlier file is untouched, because a failed document never replaces it.
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
    kept.close();

    ASSERT_EQ(archive::writePdf(pdf, QStringLiteral("Заголовок"),
                                [](QPagedPaintDevice &d) {
                                    QPainter p(&d);
                                    p.drawText(QPointF(100, 100), QStringLiteral("Проба 7"));
                                }),
              QString());
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Проба 7")));
    QByteArray info;
    run(QStringLiteral("pdfinfo"), {pdf}, nullptr, &info);
    // The title passed to writePdf is in the PDF's metadata.
    EXPECT_TRUE(QString::fromUtf8(info).contains(QStringLiteral("Заголовок"))) << info.toStdString();
    // The creator field names the program and its version, as the pattern spells out.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Creator: +VOREN8 B 1\\.80 VR")).match(QString::fromUtf8(info)).hasMatch())
        << info.toStdString();
}

TEST_F(Archive, WorkbookHasTitlesNumbersDatesAndTextKeptAsText)
{
    // A sample number with leading zeros must stay text and not become the number 12.
    put("0012", "2026-03-10T23:59:59", 12.3456, 0.12);
    // A sample number that looks like a formula; this row, put with a fifth argument of 4242, is
    // the one that shows 'Ошибка' in the method column.
    put("=1+1", "2026-03-11T08:30:00", 9.5, 0.05, 4242);
    // February, outside the exported range.
    put("outside", "2026-02-01T08:30:00");
    QTemporaryDir out;
    const QString file = out.filePath("a.xlsx");
    // The filter covers March, so two of the three records are written.
    const auto r = archive::exportXlsx(file, {true, QDate(2026, 3, 1), QDate(2026, 3, 31)});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows, 2);
    const QString xml = sheetXml(file);
    const auto has = [&](const QString &re) {
        return QRegularExpression(re).match(xml).hasMatch();
    };
    const QStringList titles = archive::gridTitles();
    const char cols[] = "ABCDEFGH";
    // Row 1 holds the grid titles as inline strings, one in each of columns A to H.
    for (int c = 0; c < 8; ++c)
        EXPECT_TRUE(has(QStringLiteral("<c r=\"%1\"[^>]*t=\"inlineStr\"><is><t[^>]*>%2</t>")
                            .arg(QChar(cols[c]) + QStringLiteral("1"), QRegularExpression::escape(titles[c]))))
            << c;
    // Column A numbers the rows as real numbers starting at 1.
    EXPECT_TRUE(has("<c r=\"A2\"( s=\"\\d+\")?><v>1</v>"));
    EXPECT_TRUE(has("<c r=\"A3\"( s=\"\\d+\")?><v>2</v>"));
    // 2026-03-11 08:30 as a spreadsheet serial date-time (days since 1899-12-30).
    EXPECT_TRUE(has("<c r=\"B2\" s=\"\\d+\"><v>46092\\.354166"));
    // Formula-like text is written as an inline string, never as a formula.
    EXPECT_TRUE(has("<c r=\"C2\" t=\"inlineStr\"><is><t>=1\\+1</t>"));
    // The leading zeros survive because the sample number is written as text.
    EXPECT_TRUE(has("<c r=\"C3\" t=\"inlineStr\"><is><t>0012</t>"));
    // Quotes may be written raw or as entities, since both are valid XML.
    EXPECT_TRUE(has("<c r=\"D2\" t=\"inlineStr\"><is><t>O'Brien (\"|&quot;)Старший(\"|&quot;)</t>"));
    EXPECT_TRUE(has("<c r=\"E2\" t=\"inlineStr\"><is><t>=HYPERLINK\\((\"|&quot;)http://x(\"|&quot;)\\)</t>"));
    // W is a styled numeric value, so the spreadsheet can compute with it.
    EXPECT_TRUE(has("<c r=\"F2\" s=\"\\d+\"><v>9.5</v>"));
    // Row 3 belongs to 0012, whose ∆W is 0.12.
    EXPECT_TRUE(has("<c r=\"G3\" s=\"\\d+\"><v>0.12</v>"));
    // The row put with 4242 shows 'Ошибка' in the method column, while the other row shows the
    // method's name.
    EXPECT_TRUE(has("<c r=\"H2\" t=\"inlineStr\"><is><t>Ошибка</t>"));
    EXPECT_TRUE(has("<c r=\"H3\" t=\"inlineStr\"><is><t>ГОСТ 13586.5-93</t>"));
    EXPECT_FALSE(xml.contains("<f>")); // no formula anywhere
    EXPECT_FALSE(xml.contains("outside"));
    EXPECT_TRUE(has("<col min=\"5\" max=\"5\" width=\"2\\d")); // fitted to the 22-letter product
    QByteArray styles;
    // The styles part must define a two-decimal number format.
    run("unzip", {"-p", file, "xl/styles.xml"}, nullptr, &styles);
    EXPECT_TRUE(styles.contains("formatCode=\"0.00\""));

    // An empty view: the header row alone.
    const auto e = archive::exportXlsx(file, {true, QDate(2000, 1, 1), QDate(2000, 1, 1)});
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.rows, 0);
    const QString empty = sheetXml(file);
    // The header row is still written, with no data row after it.
    EXPECT_TRUE(empty.contains("<row r=\"1\""));
    EXPECT_FALSE(empty.contains("<row r=\"2\""));
}

// Values an older or hand-edited file may hold reach the workbook as the
// archive grid reads them: a number stored as text, a missing sample
// number, a date not in the stored form (kept as text), characters beyond
// the basic plane, bytes that are not UTF-8 (read as SQLite reads them).
TEST_F(Archive, OddValuesOfTheFileReachTheWorkbookAsTheGridReadsThem)
{
    // Each case has a label, an SQL assignment applied to the single stored row, and a pattern for
    // the cell it should produce.
    const struct {
        const char *name, *set, *cell;
    } cases[] = {
        {"text number", "Vlaznost = '12.5'", "<c r=\"F2\" s=\"\\d+\"><v>12.5</v>"},
        {"no sample number", "Np = null", "<c r=\"B2\" s=\"\\d+\"><v>[^<]*</v></c><c r=\"D2\""},
        {"short date", "Data = '2026-03-10 10:00'", "<c r=\"B2\" t=\"inlineStr\"><is><t>2026-03-10 10:00</t>"},
        {"outside the basic plane", "Np = '\xF0\x9F\x98\x80x'", "<c r=\"C2\" t=\"inlineStr\"><is><t>\xF0\x9F\x98\x80x</t>"},
        {"not UTF-8", "Np = cast(x'ff41' as text)", "<c r=\"C2\" t=\"inlineStr\"><is><t>\xEF\xBF\xBD" "A</t>"},
    };
    QTemporaryDir out;
    const QString file = out.filePath("odd.xlsx");
    for (const auto &c : cases) {
        // Each case starts from one freshly stored record.
        db::exec(QStringLiteral("delete from Analizy"));
        put(QStringLiteral("7"), QStringLiteral("2026-03-10T10:00:00"));
        // The odd value is written straight into the table with SQL.
        db::exec(QStringLiteral("update Analizy set %1").arg(QString::fromUtf8(c.set)));
        // A missing sample number writes no C2 cell at all, so the pattern wants B2 followed
        // directly by D2.
        const auto r = archive::exportXlsx(file, {});
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString();
        QByteArray xml;
        // The raw bytes are read rather than a decoded string, so invalid UTF-8 in the sheet would
        // be caught.
        run("unzip", {"-p", file, "xl/worksheets/sheet1.xml"}, nullptr, &xml);
        // The sheet stays valid UTF-8 even when the stored text was not; an invalid byte arrives
        // as the replacement character.
        EXPECT_TRUE(QUtf8StringView(xml).isValidUtf8()) << c.name;
        // On failure, the message shows the XML of the second row.
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.cell)).match(QString::fromUtf8(xml)).hasMatch())
            << c.name << ": " << xml.mid(xml.indexOf("<row r=\"2\""), 600).toStdString();
    }
}

// A text longer than a cell holds (from the server or an old file) is cut to
// the limit with a mark and reported; NUL characters are dropped; the other
// rows and the workbook are written all the same.
TEST_F(Archive, OverLongTextIsCutWithAMarkInsteadOfFailingTheWorkbook)
{
    put("long", "2026-03-10T10:00:00");
    put("short", "2026-03-10T11:00:00");
    // Every row shares this 40000-character operator name, so two cells exceed the limit.
    db::exec(QStringLiteral("update operator set Op_name = ?"), {QString(40000, QLatin1Char('x'))});
    // A NUL inside a sample number, bound as a parameter so that it reaches the table.
    db::exec(QStringLiteral("update Analizy set Np = ? where Np = 'short'"), {QStringLiteral("sh") + QChar(0) + QStringLiteral("ort")});
    QTemporaryDir out;
    const QString file = out.filePath("long.xlsx");
    const auto r = archive::exportXlsx(file, {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows, 2);
    // The two cut cells are the operator name of each row; dropping the NUL does not count as a
    // cut.
    EXPECT_EQ(r.cutCells, 2);
    EXPECT_TRUE(archive::cutCellsNote(r).contains(QStringLiteral("обрезаны")));
    const QString xml = sheetXml(file);
    // The cut text is exactly kMaxCellChars long: the original characters up to the mark's length
    // short of the limit, then the mark.
    const QString cut = QString(archive::kMaxCellChars - QString::fromUtf8(archive::kCutMark).size(), QLatin1Char('x')) +
                        QString::fromUtf8(archive::kCutMark);
    EXPECT_EQ(xml.count(QStringLiteral("<t>") + cut + QStringLiteral("</t>")), 2);
    // The NUL is dropped and the rest of the name is kept.
    EXPECT_TRUE(xml.contains(QStringLiteral("<t>short</t>")));

    // Cut between the halves of a character outside the basic plane: never.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    bool wasCut = false;
    // kMaxCellChars - 12 y's plus ten characters of two UTF-16 units each is 8 units over the
    // limit, so the cut falls among the pairs.
    const QString cell = archive::cellText(QString(archive::kMaxCellChars - 12, QLatin1Char('y')) + emoji.repeated(10), &wasCut);
    EXPECT_TRUE(wasCut);
    EXPECT_LE(cell.size(), archive::kMaxCellChars);
    // The unit just before the mark is not a high surrogate, so no half pair is left behind.
    EXPECT_FALSE(cell.at(cell.size() - QString::fromUtf8(archive::kCutMark).size() - 1).isHighSurrogate());
}

// An over-long product name reaches both sheets (the statistics table
// lists products too): both cut it by the one rule, and the workbook, its
// first sheet named, is written.
TEST_F(Archive, OverLongProductIsCutOnBothSheets)
{
    put("long", "2026-03-10T10:00:00");
    // The single product gets a 40000-character name.
    db::exec(QStringLiteral("update product set Pr_name = ?"), {QString(40000, QLatin1Char('p'))});
    QTemporaryDir out;
    const QString file = out.filePath("product.xlsx");
    const auto r = archive::exportXlsx(file, {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.cutCells, 2); // one cell on each sheet
    const QString cut = QString(archive::kMaxCellChars - QString::fromUtf8(archive::kCutMark).size(), QLatin1Char('p')) +
                        QString::fromUtf8(archive::kCutMark);
    // The cut name appears in the sheet with the same mark.
    EXPECT_TRUE(sheetXml(file).contains(cut));
    const QString book = readWith(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/workbook.xml")});
    // The first sheet carries its name, and so does the statistics sheet.
    EXPECT_TRUE(book.contains(QStringLiteral("name=\"Архив\""))) << book.toStdString();
    EXPECT_TRUE(book.contains(QStringLiteral("name=\"Статистика\"")));
}

namespace {

// The record of a test that dried two bottles 40 minutes in the lower
// chamber of cell 3; broken, it names why.
testrecord::Archived driedTwoBottles(bool broken)
{
    // A record of one stage and two bottles, with the method's temperature and time that the
    // verdict is judged by.
    testrecord::Archived a;
    a.record.method.name = QStringLiteral("ГОСТ 13586.5-93");
    a.record.method.tempDry = 130;
    a.record.method.timeDry = 40;
    testrecord::Stage s;
    s.status = 6;
    // The stage runs from 09:00 for 40 minutes, so it ends at 09:40.
    s.start = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
    s.end = s.start.addSecs(40 * 60);
    s.cell = 3;
    // Chamber 2, which the data sheet names as the lower one.
    s.chamber = 2;
    s.setpoints = {130};
    // Each reading is a number of seconds into the stage and a temperature: 128.5 from 0 s, 130.5
    // from 600 s and 131.5 from 1800 s.
    s.readings = {{0, 128.5}, {600, 130.5}, {1800, 131.5}};
    a.record.stages = {s};
    // All the weighings are dated ten minutes before the stage starts.
    const QDateTime at = s.start.addSecs(-600);
    for (int k = 1; k <= 2; ++k) {
        testrecord::Bottle b;
        b.no = k;
        b.number = QStringLiteral("Б-%1").arg(k);
        b.empty = 20.1234;
        b.before = 25.5;
        b.after = 24.875;
        // The empty bottle's weight was typed by hand, while the other two came from the balance.
        b.mEmpty = {testrecord::Origin::Typed, {}, at};
        b.mBefore = {testrecord::Origin::Balance, QStringLiteral("CAS"), at};
        b.mAfter = {testrecord::Origin::Balance, QStringLiteral("CAS"), at};
        b.stage = 6;
        a.bottles.append(b);
    }
    // W1 and W2 have six decimals, to check that the data sheet keeps them in full.
    a.W1 = 12.345678;
    a.W2 = 12.456789;
    // Only a broken record carries reasons; with none, the verdict is that the conditions were
    // met.
    if (broken)
        a.verdict.reasons = {QStringLiteral("сушка длилась 30 мин 0 с, метод требует 40 мин"),
                             QStringLiteral("уставка камеры при этапе «сушка» 120 °C, метод требует 130 °C")};
    return a;
}

} // namespace

// A result whose test broke the method's conditions, one whose test met
// them, one archived without a record: the verdict and the reasons on the
// first sheet; the bottles of the two with a record on "Данные измерений",
// each with its weights, their origin, the stage, the chamber's figures,
// W1, W2 and the verdict; none for the third. A sheet too small for a
// result's bottles leaves them all out and says so.
TEST_F(Archive, WorkbookHasTheVerdictsAndTheMeasurementDataOfTheResultsWithRecords)
{
    // Stores a result together with its record, which put does not do.
    const auto withRecord = [&](const QString &np, const QString &when, bool broken) {
        archive::Result r{np, 1, oper, product, 12.4, 0.11, QDateTime::fromString(when, Qt::ISODate)};
        r.record = driedTwoBottles(broken);
        archive::append(r);
    };
    // Dates of 12:00, 11:00 and 10:00, so newest first the order is without, broken, met.
    put("without", "2026-03-10T12:00:00");
    withRecord("broken", "2026-03-10T11:00:00", true);
    withRecord("met", "2026-03-10T10:00:00", false);
    // One document without the chamber's figures beside its readings: they
    // are worked out from the readings.
    QJsonObject doc = driedTwoBottles(false).toJson();
    QJsonArray stages = doc.value("stages").toArray();
    QJsonObject stage = stages.at(0).toObject();
    for (const char *key : {"min", "max", "mean"})
        stage.remove(QLatin1String(key));
    stages.replace(0, stage);
    doc.insert("stages", stages);
    // The altered document replaces the met result's stored record.
    db::exec(QStringLiteral("update zapis set doc = ? where analiz = (select id from Analizy where Np = 'met')"),
             {QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact))});
    QTemporaryDir out;
    const QString file = out.filePath("records.xlsx");
    const auto r = archive::exportXlsx(file, {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Nothing was left out, and no notes are produced.
    EXPECT_EQ(r.measurementsLeftOut, 0);
    EXPECT_TRUE(archive::exportNotes(r).isEmpty());

    // Newest first: without, broken, met; the verdict in I, the reasons in J.
    const QString main = sheetXml(file);
    EXPECT_EQ(rowCells(main, 1).value("I"), QStringLiteral("Условия"));
    EXPECT_EQ(rowCells(main, 1).value("J"), QStringLiteral("Причина"));
    const auto without = rowCells(main, 2), broken = rowCells(main, 3), met = rowCells(main, 4);
    EXPECT_EQ(without.value("C"), QStringLiteral("without"));
    EXPECT_FALSE(without.contains("I"));
    EXPECT_FALSE(without.contains("J"));
    EXPECT_EQ(broken.value("I"), QStringLiteral("нарушены"));
    // The reasons cell holds the verdict's lines, as lines() joins them.
    EXPECT_EQ(broken.value("J"), driedTwoBottles(true).verdict.lines());
    EXPECT_EQ(met.value("I"), QStringLiteral("соблюдены"));
    EXPECT_FALSE(met.contains("J"));

    // The measurement data is read from the third worksheet part.
    const QString data = readWith(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet3.xml")});
    const QString book = readWith(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/workbook.xml")});
    EXPECT_TRUE(book.contains(QStringLiteral("name=\"Данные измерений\""))) << book.toStdString();
    const QStringList titles = archive::measurementTitles();
    // The header has one cell for each measurement title.
    const auto header = rowCells(data, 1);
    EXPECT_EQ(header.size(), titles.size());
    EXPECT_EQ(header.value("A"), titles[0]);
    // Two bottles of "broken", then two of "met"; nothing of "without".
    EXPECT_FALSE(data.contains(QStringLiteral("without")));
    // Four bottle rows, 2 to 5, and no sixth row.
    EXPECT_FALSE(data.contains(QStringLiteral("<row r=\"6\"")));
    const struct {
        int row;
        const char *np, *bottle, *verdict;
    } rows[] = {{2, "broken", "Б-1", "нарушены"}, {3, "broken", "Б-2", "нарушены"}, {4, "met", "Б-1", "соблюдены"},
                {5, "met", "Б-2", "соблюдены"}};
    // The time-weighted mean: 128.5 for 600 s, 130.5 for 1200 s, 131.5 for 600 s.
    const double mean = (128.5 * 600 + 130.5 * 1200 + 131.5 * 600) / 2400;
    for (const auto &x : rows) {
        SCOPED_TRACE(x.row);
        const auto c = rowCells(data, x.row);
        EXPECT_EQ(c.value("A"), QString::fromUtf8(x.np));
        // The result dates: 11:00 on 10 March is 46091 + 11 / 24 = 46091.458333, and 10:00 is
        // 46091.416666.
        EXPECT_NEAR(c.value("B").toDouble(), x.np == std::string("broken") ? 46091.458333 : 46091.416666, 1e-5);
        EXPECT_EQ(c.value("C"), QStringLiteral("ГОСТ 13586.5-93"));
        EXPECT_EQ(c.value("E"), QString::fromUtf8(x.bottle));
        EXPECT_EQ(c.value("F"), QStringLiteral("20.1234"));
        // A typed weight is marked as entered by hand.
        EXPECT_EQ(c.value("G"), QStringLiteral("вручную"));
        EXPECT_EQ(c.value("H"), QStringLiteral("25.5"));
        // A weight from the balance names the balance.
        EXPECT_EQ(c.value("I"), QStringLiteral("весы CAS"));
        EXPECT_EQ(c.value("J"), QStringLiteral("24.875"));
        EXPECT_EQ(c.value("L"), QStringLiteral("сушка"));
        EXPECT_NEAR(c.value("M").toDouble(), 46091.375, 1e-6);         // 10.03.2026 09:00
        // Forty minutes after the start is 40 / 1440 of a day later.
        EXPECT_NEAR(c.value("N").toDouble(), 46091.375 + 40.0 / 1440, 1e-6);
        EXPECT_EQ(c.value("O"), QStringLiteral("3"));
        EXPECT_EQ(c.value("P"), QStringLiteral("нижняя"));
        // Q and R are the lowest and highest readings.
        EXPECT_EQ(c.value("Q").toDouble(), 128.5);
        EXPECT_EQ(c.value("R").toDouble(), 131.5);
        EXPECT_NEAR(c.value("S").toDouble(), mean, 1e-9);
        // W1 and W2 appear with all six decimals.
        EXPECT_EQ(c.value("T"), QStringLiteral("12.345678"));
        EXPECT_EQ(c.value("U"), QStringLiteral("12.456789"));
        EXPECT_EQ(c.value("V"), QString::fromUtf8(x.verdict));
    }

    // Room for three rows a sheet: the first record's two bottles fit, the
    // second's do not, and none of its bottles is written.
    const auto small = archive::exportXlsx(file, {}, {}, 3);
    ASSERT_TRUE(small.ok) << small.error.toStdString();
    // One result's measurements were left out, and the notes name the sheet.
    EXPECT_EQ(small.measurementsLeftOut, 1);
    EXPECT_TRUE(archive::exportNotes(small).contains(QStringLiteral("Данные измерений"))) << archive::exportNotes(small).toStdString();
    const QString cut = readWith(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet3.xml")});
    // The header plus broken's two bottles fill rows 1 to 3.
    EXPECT_TRUE(cut.contains(QStringLiteral("<row r=\"3\"")));
    EXPECT_FALSE(cut.contains(QStringLiteral("<row r=\"4\"")));
    // None of met's bottles is written, not even the one that would still fit.
    EXPECT_FALSE(cut.contains(QStringLiteral(">met<")));
}

TEST_F(Archive, ExportThatFailsOrIsCancelledLeavesNoFile)
{
    // All 4500 inserts run in one transaction.
    db::inTransaction([&] {
        for (int i = 0; i < 4500; ++i)
            put(QString::number(i), QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i).toString(Qt::ISODate));
    });
    QTemporaryDir out;
    const QString file = out.filePath("c.xlsx");
    qint64 lastTotal = 0;
    // The progress callback returns false once 2000 rows are done, which cancels the export.
    const auto c = archive::exportXlsx(file, {}, [&](qint64 done, qint64 total) {
        lastTotal = total;
        return done < 2000;
    });
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.cancelled);
    // The reported total is every row to be written: 4500.
    EXPECT_EQ(lastTotal, 4500);
    EXPECT_FALSE(c.error.isEmpty());
    // Not even a hidden temporary file is left behind.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // More rows than a sheet holds: refused with the count, nothing written.
    const auto big = archive::exportXlsx(file, {}, {}, 4499);
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.error.contains("4500")) << big.error.toStdString();
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const auto f = archive::exportXlsx(out.filePath("missing/c.xlsx"), {});
    EXPECT_FALSE(f.ok);
    EXPECT_FALSE(f.error.isEmpty());
    // The missing folder is not created, and the directory stays empty of any entry.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(ArchiveForm, ExportButtonSavesWhereChosenAndSaysWhereWhenNothingOpensIt)
{
    put("1", "2026-03-10T10:00:00");
    QTemporaryDir out;
    QString suggested;
    QUrl opened;
    // The save hook records the suggested name and returns a path without a suffix.
    form.chooseExportPath = [&](const QString &s) {
        suggested = s;
        return out.filePath("archive"); // no suffix typed
    };
    // openFile reports false, meaning nothing opened the file, so a message names where it was
    // saved.
    form.openFile = [&](const QUrl &u) {
        opened = u;
        return false;
    };
    showForm();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    // The suggested name carries now's date from the fixture.
    EXPECT_TRUE(suggested.endsWith("Архив измерений 2026-03-20.xlsx")) << suggested.toStdString();
    // .xlsx is added to the chosen name.
    const QString file = out.filePath("archive.xlsx");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(opened, QUrl::fromLocalFile(file));
    ASSERT_EQ(asks.texts.size(), 1);
    EXPECT_TRUE(asks.texts[0].contains(QDir::toNativeSeparators(file))) << asks.texts[0].toStdString();
    EXPECT_FALSE(asks.texts[0].contains("Excel не обнаружен"));

    // Cancelled in the file dialog: nothing written, nothing said.
    asks.texts.clear();
    // An empty path means the file dialog was cancelled.
    form.chooseExportPath = [](const QString &) { return QString(); };
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_TRUE(asks.texts.isEmpty());
}

TEST_F(ArchiveForm, ExportAsksBeforeReplacingTheNameItsSuffixMakes)
{
    put("1", "2026-03-10T10:00:00");
    QTemporaryDir out;
    const QString file = out.filePath("archive.xlsx");
    {
        // A file already exists at the name the suffix will produce.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QStringList suggestions;
    QStringList choices;
    form.chooseExportPath = [&](const QString &s) {
        // Each call records what was suggested and returns the next choice, or an empty path once
        // none remain.
        suggestions << s;
        return choices.isEmpty() ? QString() : choices.takeFirst();
    };
    form.openFile = [](const QUrl &) { return true; };
    showForm();

    // Not replaced: the file dialog comes back with the full name; cancelled there.
    choices = {out.filePath("archive")};
    // The replace question is answered No.
    asks.answers = {QMessageBox::No};
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_EQ(asks.texts.size(), 1);
    EXPECT_TRUE(asks.texts[0].contains(QStringLiteral("уже существует"))) << asks.texts[0].toStdString();
    EXPECT_TRUE(asks.texts[0].contains(QDir::toNativeSeparators(file))) << asks.texts[0].toStdString();
    // After No, the file dialog opens again with the full name, and the empty choice cancels it.
    ASSERT_EQ(suggestions.size(), 2);
    EXPECT_EQ(suggestions[1], file);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    kept.close();

    // Replaced when the operator says so.
    asks.texts.clear();
    choices = {out.filePath("archive")};
    asks.answers = {QMessageBox::Yes};
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_EQ(asks.texts.size(), 1);
    EXPECT_TRUE(asks.texts[0].contains(QStringLiteral("уже существует")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // A workbook is a zip archive, and zip files begin with PK.
    EXPECT_TRUE(kept.readAll().startsWith("PK")) << "a workbook in its place";
    kept.close();

    // A name typed with its suffix was the file dialog's to ask about.
    asks.texts.clear();
    choices = {file};
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    // Chosen with its suffix, the name gets no question from the form, because the file dialog
    // already asked about it.
    EXPECT_TRUE(asks.texts.isEmpty());
}

TEST_F(Archive, CommandLineWritesTheSameOutputsAndFailsCleanly)
{
    put("cli-1", "2026-03-10T23:59:59");
    put("cli-2", "2026-03-11T00:00:01");
    // Rows run newest first, so the last row is the older cli-1.
    const QString id = QString::number(archive::rows().last().id);
    // The test's connection is closed before the tool processes open the database file.
    db::closeThreadConnection();
    QTemporaryDir out;
    const QString tool = QStringLiteral(ULMA_DB_TOOL);
    QString err;
    // Exported for kDay only: cli-1 at 23:59:59 is in, and cli-2 at 00:00:01 the next day is out.
    EXPECT_EQ(run(tool, {"export", tdb.path(), out.filePath("a.xlsx"), "--from", kDay, "--to", kDay}, &err), 0)
        << err.toStdString();
    const QString xml = sheetXml(out.filePath("a.xlsx"));
    EXPECT_TRUE(xml.contains("cli-1"));
    EXPECT_FALSE(xml.contains("cli-2"));
    // The report, with no range, includes cli-2.
    EXPECT_EQ(run(tool, {"report", tdb.path(), out.filePath("r.pdf")}, &err), 0) << err.toStdString();
    EXPECT_TRUE(pdfText(out.filePath("r.pdf")).contains("cli-2"));

    // Without a display and without a platform named: off-screen by default.
    const ToolRun headless = runTool(tool, {"protocol", tdb.path(), id, out.filePath("p.pdf")},
                                     ToolOptions().unset("QT_QPA_PLATFORM").unset("DISPLAY").unset("WAYLAND_DISPLAY"));
    ASSERT_TRUE(headless.ended);
    EXPECT_EQ(headless.code, 0) << headless.err.toStdString();
    const QString prot = pdfText(out.filePath("p.pdf"));
    EXPECT_TRUE(prot.contains("cli-1"));
    // The protocol carries the record's archived time.
    EXPECT_TRUE(prot.contains("23:59:59"));

    // Seven failures: a missing database, month 13, a range that ends before it starts, folders
    // that do not exist, an id with no record, and an id that is not a number.
    const struct { QStringList args; const char *file; } failures[] = {
        {{"export", out.filePath("missing.db"), out.filePath("f1.xlsx")}, "f1.xlsx"},
        {{"export", tdb.path(), out.filePath("f2.xlsx"), "--from", "2026-13-01"}, "f2.xlsx"},
        {{"export", tdb.path(), out.filePath("f3.xlsx"), "--from", "2026-03-02", "--to", "2026-03-01"}, "f3.xlsx"},
        {{"report", tdb.path(), out.filePath("none/f4.pdf")}, "none/f4.pdf"},
        {{"protocol", tdb.path(), "999999", out.filePath("f5.pdf")}, "f5.pdf"},
        {{"protocol", tdb.path(), "x", out.filePath("f6.pdf")}, "f6.pdf"},
        {{"export", tdb.path(), out.filePath("none/f7.xlsx")}, "none/f7.xlsx"},
    };
    for (const auto &f : failures) {
        err.clear();
        // Each failure exits non-zero, prints a reason and leaves no output file.
        EXPECT_NE(run(tool, f.args, &err), 0) << f.args.join(' ').toStdString();
        EXPECT_FALSE(err.isEmpty()) << f.args.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(out.filePath(QString::fromUtf8(f.file)))) << f.file;
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // a.xlsx, r.pdf, p.pdf

    // report and protocol are ulma-db-pdf's, run in ulma-db's place: wrong
    // arguments get ulma-db's usage and code; without it beside, it is named.
    const ToolRun bare = runTool(tool, {"report"});
    // Missing arguments give code 2 and the usage text.
    EXPECT_EQ(bare.code, 2);
    EXPECT_TRUE(bare.err.contains("usage: ulma-db create")) << bare.err.toStdString();
    QTemporaryDir alone;
    // A copy of the tool in a folder of its own, with no PDF companion beside it.
    ASSERT_TRUE(QFile::copy(tool, alone.filePath("ulma-db")));
    err.clear();
    // Exit code 1, and the message gives the path where the companion was looked for.
    EXPECT_EQ(run(alone.filePath("ulma-db"), {"report", tdb.path(), out.filePath("f8.pdf")}, &err), 1);
    EXPECT_TRUE(err.contains(alone.filePath("ulma-db-pdf"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath("f8.pdf")));
}
