#include "markdownpdf.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>

namespace {

constexpr int kResolution = 300; // dots per inch of the PDF's drawing

} // namespace

QString firstHeading(const QString &markdown)
{
    static const QRegularExpression heading(QStringLiteral("^#{1,6}[ \\t]+(.+?)[ \\t#]*$"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = heading.match(markdown);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString writeMarkdownPdf(const QString &markdown, const QString &pdfPath)
{
    QSaveFile out(pdfPath);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("не удалось создать файл %1: %2").arg(pdfPath, out.errorString());
    {
        QPdfWriter writer(&out);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 18, 18, 18), QPageLayout::Millimeter));
        writer.setTitle(firstHeading(markdown));
        writer.setCreator(QStringLiteral("ВОРЕН-8"));

        QTextDocument doc;
        QFont body(QStringLiteral("DejaVu Sans"));
        // print() scales the layout from the screen's resolution to the
        // writer's, which makes the text about a third larger on paper:
        // 8 points here print as a usual body text.
        body.setPointSizeF(8.0);
        doc.setDefaultFont(body);
        doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
        // print() lays the text out on the writer's pages and numbers them.
        doc.print(&writer);
    }
    if (!out.commit())
        return QStringLiteral("не удалось записать файл %1: %2").arg(pdfPath, out.errorString());
    return {};
}
