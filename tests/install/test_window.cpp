// The menu window on a sample medium, driven by mouse events that go through
// the window system layer (press, release, press, double click, release; moves
// that reach the list's viewport as they would from a real pointer).
#define QTEST_QPA_MOUSE_HANDLING
#include "install/form2.h"
#include "samplemedium.h"
#include "support/scopedenv.h"

#include <gtest/gtest.h>

#include <QCommandLinkButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

using namespace install;
using installtest::SampleMedium;

namespace {

// Each test gets a fresh fixture and so a fresh sample medium; the form's opener records each URL
// and refuses it, its launcher records each program and really starts it, and its message sink
// collects texts instead of showing them.
class MenuWindow : public ::testing::Test {
protected:
    void SetUp() override { makeForm(); }

    void makeForm()
    {
        form = std::make_unique<TForm2>(
            MediumActions(
                Medium(m.root),
                [this](const QUrl &u) {
                    opened << u;
                    return false;
                },
                [this](const QString &program, const QStringList &args, platform::WindowShow show) {
                    started << program;
                    return platform::startDetachedProgram(program, args, show);
                }),
            [this](const QString &text) { messages << text; });
        form->show();
        // An ASSERT here ends only makeForm, not the calling test, so a window that never appears
        // is reported but the test body still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    QPoint rowCentre(int row) const
    {
        // visualItemRect is in the viewport's coordinates, which is where the mouse events are
        // sent.
        return form->ListBox1->visualItemRect(form->ListBox1->item(row)).center();
    }

    SampleMedium m;
    std::unique_ptr<TForm2> form;
    QList<QUrl> opened;
    QStringList started;
    QStringList messages;
};

} // namespace

TEST_F(MenuWindow, StartsWithTheFourButtonsInTheDesignedPlaces)
{
    // Sizes and places are exact pixels: the window is frameless, the four buttons sit inside
    // mainpanel, and the back button, hidden at first, shares a row with the close button.
    EXPECT_EQ(form->size(), QSize(396, 563));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->windowTitle(), "Установка ПО");
    EXPECT_EQ(form->mainpanel->geometry(), QRect(5, 136, 381, 344));
    QStringList captions;
    for (auto *b : {form->ButtonGradient1, form->ButtonGradient2, form->ButtonGradient3,
                    form->ButtonGradient4}) {
        captions << b->text();
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(form->mainpanel->rect().contains(b->geometry()));
    }
    EXPECT_EQ(captions, QStringList({"Установка ПО", "Документация", "Рекламная информация",
                                     QString("Перейти на сайт ") + kSiteName}));
    EXPECT_FALSE(form->docpanel->isVisible());
    EXPECT_FALSE(form->backbutton->isVisible());
    EXPECT_EQ(form->backbutton->pos(), QPoint(8, 509));
    EXPECT_EQ(form->closebutton->pos(), QPoint(271, 509));
    EXPECT_EQ(form->llink->y(), 480);
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 19, 100, 102));
    EXPECT_EQ(form->Image2->geometry(), form->rect());
    // The rounded corners are cut out of the window's shape.
    EXPECT_FALSE(form->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(form->mask().contains(QPoint(198, 280)));

    // Setting VOREN_GRAB_DIR also saves pictures of the main menu, the list with a hovered row and
    // the note for a missing folder; removing ad touches only this test's medium.
    const QString grabDir = qEnvironmentVariable("VOREN_GRAB_DIR");
    if (!grabDir.isEmpty()) {
        form->grab().save(grabDir + "/install-main.png");
        QTest::mouseClick(form->ButtonGradient2, Qt::LeftButton);
        QTest::mouseMove(form->ListBox1->viewport(), rowCentre(1));
        form->grab().save(grabDir + "/install-list.png");
        QDir(m.path("ad")).removeRecursively();
        QTest::mouseClick(form->backbutton, Qt::LeftButton);
        QTest::mouseClick(form->ButtonGradient3, Qt::LeftButton);
        form->grab().save(grabDir + "/install-nofolder.png");
    }
}

TEST_F(MenuWindow, DocumentsButtonShowsTheListOverTheButtons)
{
    QTest::mouseClick(form->ButtonGradient2, Qt::LeftButton);
    EXPECT_EQ(form->Label1->text(), "Документация");
    EXPECT_TRUE(form->docpanel->isVisible());
    EXPECT_TRUE(form->backbutton->isVisible());
    // The list panel takes exactly the place of the button panel, and the buttons are hidden under
    // it.
    EXPECT_EQ(form->docpanel->geometry(), form->mainpanel->geometry());
    EXPECT_FALSE(form->ButtonGradient1->isVisible());
    QStringList lines;
    for (int i = 0; i < form->ListBox1->count(); ++i)
        lines << form->ListBox1->item(i)->text();
    EXPECT_EQ(lines, QStringList({"Intro", "Manual", installtest::kOddLine}));
    const QRect list = form->ListBox1->geometry();
    EXPECT_EQ(list.left(), 10);
    // The list starts 15 pixels below the title label, keeps a 10-pixel margin on each side and
    // reaches the panel's bottom.
    EXPECT_EQ(list.top(), form->Label1->geometry().bottom() + 1 + 15);
    EXPECT_EQ(list.width(), form->docpanel->width() - 20);
    EXPECT_EQ(list.bottom() + 1, form->docpanel->height());
    EXPECT_FALSE(form->listNote->isVisible());

    // "Главное меню" brings the buttons back.
    QTest::mouseClick(form->backbutton, Qt::LeftButton);
    EXPECT_FALSE(form->docpanel->isVisible());
    EXPECT_FALSE(form->backbutton->isVisible());
    for (auto *b : {form->ButtonGradient1, form->ButtonGradient2, form->ButtonGradient3,
                    form->ButtonGradient4})
        EXPECT_TRUE(b->isVisible());

    QTest::mouseClick(form->ButtonGradient3, Qt::LeftButton);
    EXPECT_EQ(form->Label1->text(), "Рекламная информация");
    ASSERT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox1->item(0)->text(), "Promo");
}

TEST_F(MenuWindow, HoverSelectsAndDoubleClickOpensTheLineUnderThePointer)
{
    QTest::mouseClick(form->ButtonGradient2, Qt::LeftButton);
    QWidget *viewport = form->ListBox1->viewport();
    QTest::mouseMove(viewport, rowCentre(2));
    // Merely moving over a row selects it and gives the list focus.
    EXPECT_EQ(form->ListBox1->currentRow(), 2);
    EXPECT_TRUE(form->ListBox1->hasFocus());
    QTest::mouseMove(viewport, rowCentre(1));
    EXPECT_EQ(form->ListBox1->currentRow(), 1);

    // Below the last line: the selection stays, and a double click there opens nothing.
    QTest::mouseMove(viewport, QPoint(20, viewport->height() - 5));
    EXPECT_EQ(form->ListBox1->currentRow(), 1);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
    EXPECT_TRUE(started.isEmpty());

    QTest::mouseMove(viewport, rowCentre(2));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCentre(2));
    // A PDF goes to the medium's viewer with its path as the only argument.
    EXPECT_EQ(started, QStringList{m.viewer});
    EXPECT_EQ(SampleMedium::argumentsOf(m.viewer),
              QStringList{m.path("DOCUMENT/" + installtest::kOddName)});

    QTest::mouseMove(viewport, rowCentre(0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCentre(0));
    // An mp4 inside the document folder still goes to the player with -f: the extension, not the
    // folder, picks the program.
    EXPECT_EQ(SampleMedium::argumentsOf(m.player), QStringList({"-f", m.path("DOCUMENT/Intro.mp4")}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MenuWindow, FileNobodyCanOpenGivesAMessageNamingIt)
{
    QFile::remove(m.viewer);
    QTest::mouseClick(form->ButtonGradient2, Qt::LeftButton);
    QTest::mouseMove(form->ListBox1->viewport(), rowCentre(1));
    QTest::mouseDClick(form->ListBox1->viewport(), Qt::LeftButton, {}, rowCentre(1));
    const QString file = m.path("DOCUMENT/Manual.PDF");
    // With the viewer gone the file's URL goes to the opener; since it refuses, exactly one
    // message follows, naming the file with native separators.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(file))) << messages[0].toStdString();
}

TEST_F(MenuWindow, MissingFolderShowsAnEmptyListWithANote)
{
    QDir(m.path("ad")).removeRecursively();
    QTest::mouseClick(form->ButtonGradient3, Qt::LeftButton);
    EXPECT_TRUE(form->docpanel->isVisible());
    EXPECT_EQ(form->ListBox1->count(), 0);
    // A missing folder is no error: the list shows empty with a note naming the folder, and no
    // message appears.
    EXPECT_TRUE(form->listNote->isVisible());
    EXPECT_TRUE(form->listNote->text().contains(QDir::toNativeSeparators(m.path("ad"))));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MenuWindow, InstallerAndWebsiteButtons)
{
    QTest::mouseClick(form->ButtonGradient1, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    // With only setup.exe on the medium the installer button says it is a Windows program and
    // names its path, opening nothing.
    EXPECT_TRUE(messages[0].contains("Windows"));
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(m.path("setup/setup.exe"))));
    EXPECT_TRUE(opened.isEmpty());

    QTest::mouseClick(form->ButtonGradient4, Qt::LeftButton);
    // The web-site button hands the shortcut's http address to the opener.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://example.org/")});

    m.setShortcut("file:///etc/passwd");
    opened.clear();
    QTest::mouseClick(form->ButtonGradient4, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    // Once the shortcut holds a file address the opener is not called and the message quotes the
    // rejected text.
    EXPECT_TRUE(messages.last().contains("file:///etc/passwd"));
}

TEST_F(MenuWindow, CloseButtonsEndTheWindowAndUnderscoreMinimises)
{
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    // SpeedButton2 minimises; closebutton and SpeedButton1 each hide the window, so a new form is
    // made before the second close.
    EXPECT_TRUE(form->isMinimized());
    form->showNormal();
    QTest::mouseClick(form->closebutton, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    makeForm();
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MenuWindow, InstallerButtonHandsThePackageToTheDesktopInstallerOrGivesTheCommand)
{
    m.write("setup/voren8_1.0.0_amd64.deb", "!<arch>\n");
    m.write("setup/voren8_1.1.0_amd64.deb", "!<arch>\n");
    const QString newest = m.path("setup/voren8_1.1.0_amd64.deb");
    const QString gdebi = m.addRecorder("bin/gdebi-gtk");
    {
        const ScopedEnv path("PATH", QFile::encodeName(m.path("bin")));
        QTest::mouseClick(form->ButtonGradient1, Qt::LeftButton);
    }
    // Of two packages the newer, 1.1.0, is handed to gdebi-gtk and no message is shown.
    EXPECT_EQ(started, QStringList{gdebi});
    EXPECT_EQ(SampleMedium::argumentsOf(gdebi), QStringList{newest});
    EXPECT_TRUE(messages.isEmpty());

    QFile::remove(gdebi);
    {
        const ScopedEnv path("PATH", QFile::encodeName(m.path("bin")));
        QTest::mouseClick(form->ButtonGradient1, Qt::LeftButton);
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("sudo apt install " + newest)) << messages[0].toStdString();
    // Without gdebi-gtk nothing new starts, and the one message carries the apt command for the
    // same newest package.
    EXPECT_EQ(started, QStringList{gdebi});
}
