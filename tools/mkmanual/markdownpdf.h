#pragma once
// A Markdown text rendered to an A4 PDF: headings, lists, tables, emphasis
// and code as Qt's Markdown reader (GitHub dialect) knows them, the pages
// numbered, the text selectable (fonts embedded with their Unicode map).
#include <QString>

// Writes the PDF of markdown to pdfPath; the document's title (shown by PDF
// viewers) is its first heading. Returns an empty string on success, else
// the reason in Russian. The file appears whole or not at all.
QString writeMarkdownPdf(const QString &markdown, const QString &pdfPath);

// The text of the first heading ("# Title" line), without the hashes.
QString firstHeading(const QString &markdown);
