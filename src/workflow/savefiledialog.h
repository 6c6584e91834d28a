#pragma once
// The save dialog of the archive's exports. Qt's own dialog, never the
// desktop's: it lists a folder from what the folder tells (names, sizes,
// kinds), and gives every entry an icon and a type name from that alone.
// The usual icon and type guessing opens each file to look inside, and on
// Linux closing such a descriptor of ulma.db, its -wal or -shm drops every
// lock SQLite holds on them in this process.
#include <QFileIconProvider>
#include <QString>

class QFileDialog;
class QWidget;

namespace wfdialogs {

// Icons and type names from the directory entry only; no file is opened.
class ListingIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};

// Sets a dialog up as above (the provider must outlive the dialog).
void makeListingOnly(QFileDialog &dialog, ListingIconProvider &icons);

// From now on every non-native file dialog of the application, also the ones
// Qt's print dialogs open, lists its folders as above: the provider is set
// when the dialog is polished, before its event loop reads the folder.
void listEveryFileDialogOnly();

// Asks for a file to save into, starting at `suggested`; empty when cancelled.
// Shown through execModal(), so tests can answer it.
QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter);

} // namespace wfdialogs
