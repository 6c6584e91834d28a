// Starting the medium's programs: argument lists, the fallback to the default
// application, the installer and the web site.
#include "install/mediumactions.h"
#include "samplemedium.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace install;
using installtest::SampleMedium;

namespace {

// Records what the actions asked for; starts programs for real.
struct Calls {
    // URLs handed to the open callback, which returns openResult.
    QList<QUrl> opened;
    bool openResult = true;
    // Programs passed to the start callback, with their window modes in the same order.
    QStringList started;
    QList<platform::WindowShow> shows;

    // The start callback really runs the program detached, so recorder scripts write their .args
    // files.
    MediumActions actions(const QString &root)
    {
        return MediumActions(
            Medium(root),
            [this](const QUrl &u) {
                opened << u;
                return openResult;
            },
            [this](const QString &program, const QStringList &args, platform::WindowShow show) {
                started << program;
                shows << show;
                return platform::startDetachedProgram(program, args, show);
            });
    }
};

} // namespace

TEST(OpenListedFile, ViewerGetsTheFullPathAsOneArgument)
{
    for (const QString &name : {QStringLiteral("Manual.PDF"), installtest::kOddName}) {
        // A fresh medium per name keeps an earlier .args file from ending argumentsOf's wait too
        // early.
        SampleMedium m;
        Calls calls;
        const QString file = m.path("DOCUMENT/" + name);
        const ActionResult r = calls.actions(m.root).openListedFile(file);
        EXPECT_TRUE(r.done) << r.report.toStdString();
        EXPECT_EQ(SampleMedium::argumentsOf(m.viewer), QStringList{file});
        ASSERT_EQ(calls.shows.size(), 1);
        EXPECT_EQ(calls.shows[0], platform::WindowShow::Normal);
        EXPECT_TRUE(calls.opened.isEmpty());
    }
}

TEST(OpenListedFile, PlayerGetsFullScreenSwitchAndPathMaximised)
{
    SampleMedium m;
    m.write("ad/Ролик \"1\".mp4", "x");
    Calls calls;
    const QString file = m.path("ad/Ролик \"1\".mp4");
    const ActionResult r = calls.actions(m.root).openListedFile(file);
    EXPECT_TRUE(r.done);
    // The player's arguments must be "-f", then the path as one argument despite its spaces and
    // quotes.
    EXPECT_EQ(SampleMedium::argumentsOf(m.player), QStringList({"-f", file}));
    ASSERT_EQ(calls.shows.size(), 1);
    EXPECT_EQ(calls.shows[0], platform::WindowShow::Maximised);
}

TEST(OpenListedFile, WithoutARunnableViewerTheDefaultApplicationOpensTheFile)
{
    // No viewer; a Windows-only viewer; a viewer that is not executable.
    const std::function<void(SampleMedium &)> breakViewer[] = {
        [](SampleMedium &m) { QFile::remove(m.viewer); },
        [](SampleMedium &m) {
            // Only a viewer with a Windows-style name remains.
            QFile::rename(m.viewer, m.viewer + ".exe");
        },
        [](SampleMedium &m) { QFile::setPermissions(m.viewer, QFile::ReadOwner | QFile::WriteOwner); },
    };
    for (const auto &breakIt : breakViewer) {
        // Each case breaks the viewer differently, so each needs its own medium.
        SampleMedium m;
        breakIt(m);
        Calls calls;
        const QString file = m.path("DOCUMENT/Manual.PDF");
        ActionResult r = calls.actions(m.root).openListedFile(file);
        EXPECT_TRUE(r.done);
        EXPECT_TRUE(calls.started.isEmpty());
        // The fallback opens the file as a local file URL, and no program is started.
        EXPECT_EQ(calls.opened, QList<QUrl>{QUrl::fromLocalFile(file)});

        // Nothing opens it: the message names the file.
        calls.openResult = false;
        // Both calls record into the same Calls, so only done and the report are checked here.
        r = calls.actions(m.root).openListedFile(file);
        EXPECT_FALSE(r.done);
        EXPECT_TRUE(r.report.contains(QDir::toNativeSeparators(file))) << r.report.toStdString();
    }
}

TEST(OpenListedFile, OtherFilesAndNoSelectionDoNothing)
{
    SampleMedium m;
    Calls calls;
    const MediumActions a = calls.actions(m.root);
    EXPECT_FALSE(a.openListedFile(m.path("DOCUMENT/notes.txt")).done);
    const FolderList list = a.medium().listFolder("document");
    // Row -1 and one past the last entry lie outside the list. Neither starts anything nor gives a
    // report.
    for (int row : {-1, int(list.entries.size())}) {
        const ActionResult r = a.openListLine(list, row);
        EXPECT_FALSE(r.done);
        EXPECT_TRUE(r.report.isEmpty());
    }
    EXPECT_TRUE(calls.started.isEmpty());
    EXPECT_TRUE(calls.opened.isEmpty());
}

TEST(Installer, WindowsInstallerIsNotOpenedHereButNamed)
{
    SampleMedium m;
    // An upper-case folder and .EXE name must still be found and named in the report with native
    // separators, yet never started.
    QDir(m.root).rename("setup", "SETUP");
    QFile::rename(m.path("SETUP/setup.exe"), m.path("SETUP/SETUP.EXE"));
    Calls calls;
    const ActionResult r = calls.actions(m.root).runInstaller();
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.report.contains("Windows")) << r.report.toStdString();
    EXPECT_TRUE(r.report.contains(QDir::toNativeSeparators(m.path("SETUP/SETUP.EXE"))));
    EXPECT_TRUE(calls.started.isEmpty());
    EXPECT_TRUE(calls.opened.isEmpty());
}

TEST(Installer, ANativeInstallerIsStartedAndAMissingOneIsReported)
{
    SampleMedium m;
    const QString native = m.addRecorder("setup/setup");
    Calls calls;
    EXPECT_TRUE(calls.actions(m.root).runInstaller().done);
    // printf '%s\n' with no arguments writes one empty line. Splitting gives "" and a trailing "",
    // and argumentsOf drops the last, leaving one empty string.
    EXPECT_EQ(SampleMedium::argumentsOf(native), QStringList{""}); // printf of no arguments

    QDir(m.path("setup")).removeRecursively();
    const ActionResult r = calls.actions(m.root).runInstaller();
    EXPECT_FALSE(r.done);
    // With the setup folder gone, the report must say the installer was not found.
    EXPECT_TRUE(r.report.contains("не найдена")) << r.report.toStdString();
}

TEST(Website, WebAddressesOpenOthersAreRefusedWithAMessage)
{
    const struct {
        const char *url;
        bool opens;
    } cases[] = {{"http://example.org/", true},
                 {"https://example.org/catalog", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}};
    // Only http and https addresses open. The file and javascript addresses are refused, and the
    // report quotes the refused address.
    for (const auto &c : cases) {
        SampleMedium m;
        m.setShortcut(c.url);
        Calls calls;
        const ActionResult r = calls.actions(m.root).openWebsite();
        EXPECT_EQ(r.done, c.opens) << c.url;
        if (c.opens) {
            EXPECT_EQ(calls.opened, QList<QUrl>{QUrl(c.url)});
        } else {
            EXPECT_TRUE(calls.opened.isEmpty()) << c.url;
            EXPECT_TRUE(r.report.contains(c.url)) << r.report.toStdString();
        }
    }
    SampleMedium m;
    // Without the shortcut file the report names website.url.
    QFile::remove(m.path("website.url"));
    Calls calls;
    const ActionResult r = calls.actions(m.root).openWebsite();
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.report.contains("website.url"));
}
