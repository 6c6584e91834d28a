#pragma once
// The distribution menu's one window: four big buttons (installer, documents,
// advertising material, web site); the two browse buttons replace them by the
// list of the PDF and MP4 files of a folder of the medium.
#include "install/mediumactions.h"

#include <QWidget>

#include <functional>

class QCommandLinkButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace install {

// The texts of the medium's maker shown by the menu (placeholders of ours).
inline constexpr const char *kSiteName = "example.org";
inline constexpr const char *kTelephone = "Тел.: +7 (555) 010-20-30";

class TForm2 : public QWidget {
    Q_OBJECT
public:
    // Messages go to showMessage (a warning box when not given).
    using ShowMessage = std::function<void(const QString &text)>;
    explicit TForm2(MediumActions actions, ShowMessage showMessage = {}, QWidget *parent = nullptr);

    // List types: 1 documents ("document"), 2 advertising material ("ad").
    void showList(int type);
    const FolderList &shownList() const { return shownList_; }

    QCommandLinkButton *ButtonGradient1 = nullptr;
    QCommandLinkButton *ButtonGradient2 = nullptr;
    QCommandLinkButton *ButtonGradient3 = nullptr;
    QCommandLinkButton *ButtonGradient4 = nullptr;
    QCommandLinkButton *backbutton = nullptr;
    QCommandLinkButton *closebutton = nullptr;
    QToolButton *SpeedButton1 = nullptr; // "X"
    QToolButton *SpeedButton2 = nullptr; // "_"
    QWidget *mainpanel = nullptr;
    QWidget *docpanel = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QLabel *listNote = nullptr; // shown over the list when its folder is missing
    QLabel *titlabel = nullptr;
    QLabel *llink = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void ButtonGradient1Click();
    void ButtonGradient4Click();
    void backbuttonClick();
    void ListBox1DblClick(QListWidgetItem *item);
    void ListBox1MouseMove(const QPoint &pos);
    void report(const ActionResult &result);

    MediumActions actions_;
    ShowMessage showMessage_;
    FolderList shownList_;
};

} // namespace install
