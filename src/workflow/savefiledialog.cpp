/*
 * Turns file dialogs into Qt's own widget dialog, using ListingIconProvider for icons and type
 * names. listEveryFileDialogOnly does this to every QFileDialog in the application through an
 * application-wide event filter, and saveFileName builds a save dialog the same way.
 */
#include "workflow/savefiledialog.h"

#include "workflow/dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace wfdialogs {

namespace {
class FileDialogWatch : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // makeListingOnly sets DontUseCustomDirectoryIcons, so testing it keeps a dialog that is
        // polished again from getting a second provider. Each provider is deleted together with
        // its dialog.
        if (event->type() == QEvent::Polish) {
            if (auto *dialog = qobject_cast<QFileDialog *>(watched);
                dialog && !dialog->testOption(QFileDialog::DontUseCustomDirectoryIcons)) {
                auto *icons = new ListingIconProvider;
                makeListingOnly(*dialog, *icons);
                connect(dialog, &QObject::destroyed, [icons] { delete icons; });
            }
        }
        return false;
    }
};
} // namespace

// Roots show the drive icon, folders the folder icon and everything else the file icon.
QIcon ListingIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString ListingIconProvider::type(const QFileInfo &info) const
{
    if (info.isRoot())
        return QStringLiteral("Диск");
    if (info.isDir())
        return QStringLiteral("Папка");
    const QString suffix = info.suffix();
    // A file with no suffix is just "Файл"; otherwise the suffix is appended in upper case, for
    // example "Файл PDF".
    return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл %1").arg(suffix.toUpper());
}

void makeListingOnly(QFileDialog &dialog, ListingIconProvider &icons)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&icons);
}

void listEveryFileDialogOnly()
{
    // The QPointer becomes null if the watcher is destroyed with the application, and while it is
    // set, repeated calls install nothing.
    static QPointer<FileDialogWatch> watch;
    if (watch || !qApp)
        return;
    watch = new FileDialogWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    // The provider is declared before the dialog, so it is destroyed after it and outlives every
    // use the dialog makes of it.
    ListingIconProvider icons;
    // The provider is in place before the dialog reads its first folder.
    QFileDialog dialog(parent, caption, QString(), filter);
    makeListingOnly(dialog, icons);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QFileInfo start(suggested);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    if (execModal(&dialog) != QDialog::Accepted)
        return {};
    // An accepted dialog with no selected file gives an empty string.
    return dialog.selectedFiles().value(0);
}

} // namespace wfdialogs
