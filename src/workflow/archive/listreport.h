#pragma once
// The printed archive list "Результаты измерений влажности": A4 portrait,
// margins of 20 mm, a title band, a header band of column titles with its
// line (repeated at the top of every page), and one band of 8 mm per row with
// a line along its bottom. A row that does not fit goes whole to the next page.
// Painted with QPainter on any paged device: the print preview's printer or a
// PDF writer.
#include "workflow/archive/archivestore.h"

#include <functional>

class QPagedPaintDevice;

namespace archive {

// Sets the page (A4, portrait, margins) on the device, then paints the rows of
// the filter. Returns the number of pages. Throws db::DbError.
int paintListReport(QPagedPaintDevice &device, const Filter &filter);

// Writes a PDF file at 300 dpi with this document title, painted by `paint`
// (which sets its own page layout). Returns an empty text on success or a
// Russian sentence saying why it failed: the file could not be made or
// written, or `paint` threw db::DbError (its message). The file is replaced
// only when the whole document was written; no file is left behind on failure.
QString writePdf(const QString &path, const QString &title, const std::function<void(QPagedPaintDevice &)> &paint);

// The same report written as a PDF file. Returns an empty text on success or
// a Russian sentence saying why it failed; no file is left behind on failure.
QString writeListReportPdf(const QString &path, const Filter &filter);

// How the report and the protocol show a date-time and a per cent value.
QString reportDateTime(const QDateTime &t);
QString percentText(double value);

} // namespace archive
