// voren-mkmanual IN.md OUT.pdf: renders a Markdown text to PDF without a
// display (Qt's off-screen platform unless QT_QPA_PLATFORM names another).
// Exit 0 on success; otherwise a message on stderr, exit 1 (2: usage), and
// no output file.
#include "markdownpdf.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace {

void fail(const QString &text)
{
    std::fprintf(stderr, "voren-mkmanual: %s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: voren-mkmanual IN.md OUT.pdf\n");
        return 2;
    }
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("не удалось прочитать %1: %2").arg(args[0], in.errorString()));
        return 1;
    }
    const QString markdown = QString::fromUtf8(in.readAll());
    if (markdown.trimmed().isEmpty()) {
        fail(QStringLiteral("в файле %1 нет текста").arg(args[0]));
        return 1;
    }
    const QString error = writeMarkdownPdf(markdown, args[1]);
    if (!error.isEmpty()) {
        fail(error);
        return 1;
    }
    return 0;
}
