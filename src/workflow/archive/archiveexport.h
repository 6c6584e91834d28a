#pragma once
// The archive's spreadsheet export: a real .xlsx written with libxlsxwriter.
// Row 1 the grid's titles; column A the running number, B a date-time cell,
// C, D, E and H text (a name beginning with "=" stays text), F and G numbers
// shown with two decimals; widths fitted to the texts; then (after the
// installation on a shared archive) the verdict of the test's record on the
// method's conditions and its reasons, both empty for a result without a
// record. A second sheet, "Статистика", always follows: the statistics table
// of the same rows per product and method. The third, "Данные измерений",
// has one row per bottle of every exported result that has a record: its
// weights and where each came from, the heating stage it went through with
// the chamber's temperatures, W1 and W2 as computed and the verdict. The file appears only when it is complete: it is written beside the target under a temporary name
// and renamed on success; on failure or cancel nothing is left.
#include "workflow/archive/archivestore.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace archive {

// The grid's eight column titles, also the sheet's header row; a ninth,
// "Установка", when the archive is shared.
QStringList gridTitles();

// The most data rows a sheet holds below its header row.
constexpr qint64 kMaxSheetRows = 1048575;

// The most characters a cell holds; a longer text is cut to it, ending in
// the mark, so that one over-long name never costs the whole workbook.
constexpr qsizetype kMaxCellChars = 32767;
inline constexpr const char *kCutMark = "…[обрезано]";

// A text as a cell takes it: NUL characters removed, cut to kMaxCellChars
// with the mark when longer (*cut tells).
QString cellText(const QString &text, bool *cut = nullptr);

struct ExportOutcome {
    bool ok = false;
    bool cancelled = false;
    qint64 rows = 0;
    int cutCells = 0; // texts cut to a cell's limit (the workbook is written all the same)
    // Results with a record whose bottles no longer fitted on the sheet of
    // measurement data (the results themselves are all on the first sheet).
    qint64 measurementsLeftOut = 0;
    QString error; // a Russian sentence when !ok
};

// Called now and then with the rows written and the total; false cancels.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

// A Russian sentence on the cut cells of a written workbook; empty when none.
QString cutCellsNote(const ExportOutcome &outcome);
// What the operator should know of a written workbook: the cut cells and
// the measurement data that did not fit; empty when nothing.
QString exportNotes(const ExportOutcome &outcome);

// The column titles of the sheet of measurement data.
QStringList measurementTitles();

// Writes the rows of the filter, newest first as the grid lists them. More
// rows than `maxRows` (a sheet's capacity) are refused before anything is
// written; the sheet of measurement data takes as many rows, the bottles of
// a result all or none.
ExportOutcome exportXlsx(const QString &path, const Filter &filter, const ExportProgress &progress = {},
                         qint64 maxRows = kMaxSheetRows);

// The number of rows the filter lists. Throws db::DbError.
qint64 countRows(const Filter &filter);

} // namespace archive
