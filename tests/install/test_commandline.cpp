// The command-line forms, parsed and run through the real program.
#include "install/commandline.h"
#include "samplemedium.h"
#include "support/runtool.h"
#include "support/scopedenv.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

using namespace install;
using installtest::SampleMedium;

namespace {

// One finished run of the installer program: its exit code and what it wrote to standard output
// and standard error, as text.
struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

// headless: no display at all and no platform chosen, as on a server or in a
// script over ssh, where opening a window aborts.
ProgramRun runInstall(const QStringList &args, const QString &mediumEnv = {}, bool headless = false)
{
    ToolOptions options;
    // Headless removes all three variables from the child's environment, so any path that needs a
    // window has no platform to fall back on; the runs that pass headless are the ones expected to
    // need no display.
    if (headless) {
        for (const char *v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            options.unset(QString::fromLatin1(v));
    } else {
        options.set("QT_QPA_PLATFORM", "offscreen"); // the default application opens nothing here
    }
    // VOREN_MEDIUM is removed when not given, so a value left in the environment that runs the
    // tests cannot supply a medium to runs that expect none.
    if (!mediumEnv.isEmpty())
        options.set("VOREN_MEDIUM", mediumEnv);
    else
        options.unset("VOREN_MEDIUM");
    const ToolRun t = runTool(VOREN_INSTALL_BIN, args, options);
    return {t.code, t.text(), t.err};
}

} // namespace

TEST(CommandLineParse, FormsAndMistakes)
{
    // Each row is an argument list and its expected parse: isCommand says a command form was asked
    // for, valid says it was well formed. A lone --medium is no command, Qt's own -platform pair
    // is passed over, and an unknown folder, a missing or extra operand, or two commands together
    // make the command invalid.
    const struct {
        QStringList args;
        bool isCommand, valid;
        const char *folder, *name, *medium;
    } cases[] = {
        {{}, false, false, "", "", ""},
        {{"--medium", "/m"}, false, false, "", "", "/m"},
        {{"--list", "document"}, true, true, "document", "", ""},
        {{"--medium", "/m", "--open", "ad", "Promo"}, true, true, "ad", "Promo", "/m"},
        {{"--list", "video"}, true, false, "", "", ""},
        {{"--list"}, true, false, "", "", ""},
        {{"--open", "document"}, true, false, "", "", ""},
        {{"--list", "ad", "extra"}, true, false, "", "", ""},
        {{"--medium", "/m", "--setup"}, true, true, "", "", "/m"},
        {{"--setup", "extra"}, true, false, "", "", ""},
        {{"--list", "ad", "--setup"}, true, false, "", "", ""},
        {{"-platform", "offscreen", "--list", "ad"}, true, true, "ad", "", ""},
        {{"-style=fusion", "-reverse"}, false, false, "", "", ""},
    };
    for (const auto &c : cases) {
        const CommandLine cl = parseCommandLine(c.args);
        const std::string label = c.args.join(' ').toStdString();
        EXPECT_EQ(cl.isCommand, c.isCommand) << label;
        EXPECT_EQ(cl.valid, c.valid) << label;
        EXPECT_EQ(cl.mediumDir, QString(c.medium)) << label;
        // Folder and name are compared only for valid rows, since an invalid parse promises
        // nothing about them.
        if (c.valid) {
            EXPECT_EQ(cl.folder, QString(c.folder)) << label;
            EXPECT_EQ(cl.name, QString(c.name)) << label;
        }
    }
}

TEST(CommandLineProgram, ListPrintsTheLinesOfEitherFolder)
{
    SampleMedium m;
    // The list comes out one line per file with its extension cut, each line ended by a line
    // break, the odd line from the sample medium included.
    ProgramRun r = runInstall({"--medium", m.root, "--list", "document"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Intro\nManual\n" + installtest::kOddLine + '\n');

    // The medium may also come from the environment.
    r = runInstall({"--list", "ad"}, m.root);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Promo\n");

    QDir(m.path("ad")).removeRecursively();
    r = runInstall({"--medium", m.root, "--list", "ad"});
    // A missing folder is a failed action, exit 1, with nothing on standard output; a bad argument
    // such as the unknown folder below gives exit 2, so 0, 1 and 2 separate success, failed action
    // and misuse.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("не найдена")) << r.err.toStdString();

    r = runInstall({"--medium", m.root, "--list", "video"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST(CommandLineProgram, HelpAndRefusedArgumentsNeedNoDisplay)
{
    SampleMedium m;
    // Help goes to standard output with exit 0 and leaves standard error empty, even with no
    // display at all.
    ProgramRun r = runInstall({"--help"}, m.root, true);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Использование")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("--list document|ad"));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    const struct {
        QStringList args;
        const char *named; // what the message names
    } refused[] = {
        {{"--bogus"}, "«--bogus»"},
        {{"--medium", m.root, "--list", "ad", "-x"}, "«-x»"},
        {{"stray"}, "«stray»"},
        {{"--medium"}, "--medium"},
    };
    // Each refused form exits 2, names the offending argument on standard error (in «» quotes, or
    // the option that lacks its value), repeats the usage there and writes nothing to standard
    // output.
    for (const auto &c : refused) {
        r = runInstall(c.args, m.root, true);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.named))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Использование")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(CommandLineProgram, OpenStartsTheViewerOrPlayerOfTheLine)
{
    SampleMedium m;
    ProgramRun r = runInstall({"--medium", m.root, "--open", "document", installtest::kOddLine});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(m.viewer)) << r.out.toStdString();
    // The viewer receives exactly one argument, the full path in the folder's real upper-case
    // spelling, whatever characters the odd file name holds.
    EXPECT_EQ(SampleMedium::argumentsOf(m.viewer), QStringList{m.path("DOCUMENT/" + installtest::kOddName)});

    r = runInstall({"--medium", m.root, "--open", "ad", "Promo"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The player is given -f before the path.
    EXPECT_EQ(SampleMedium::argumentsOf(m.player), QStringList({"-f", m.path("ad/Promo.MP4")}));
}

TEST(CommandLineProgram, OpenFailsWhenNothingCouldBeOpened)
{
    SampleMedium m;
    ProgramRun r = runInstall({"--medium", m.root, "--open", "document", "Nosuch"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Nosuch"));

    // No player on the medium and no default application: the message names the file.
    QFile::remove(m.player);
    r = runInstall({"--medium", m.root, "--open", "ad", "Promo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(m.path("ad/Promo.MP4"))) << r.err.toStdString();
    // No arguments file beside the removed player shows that nothing was started under its name.
    EXPECT_FALSE(QFile::exists(m.player + ".args"));
}

TEST(CommandLineProgram, SetupHandsThePackageOnOrPrintsTheCommand)
{
    SampleMedium m;
    m.write("setup/voren8_1.0.0_amd64.deb", "!<arch>\n");
    const QString deb = m.path("setup/voren8_1.0.0_amd64.deb");
    const QString gdebi = m.addRecorder("bin/gdebi-gtk");
    ProgramRun r;
    {
        // PATH holds only the medium's bin folder while the program runs, so this gdebi-gtk is
        // found and no installer of the machine is; the scope restores PATH right after.
        const ScopedEnv path("PATH", QFile::encodeName(m.path("bin")));
        r = runInstall({"--medium", m.root, "--setup"});
    }
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(gdebi)) << r.out.toStdString();
    // The chosen package is passed as one single argument.
    EXPECT_EQ(SampleMedium::argumentsOf(gdebi), QStringList{deb});

    QFile::remove(gdebi);
    {
        const ScopedEnv path("PATH", QFile::encodeName(m.path("bin")));
        r = runInstall({"--medium", m.root, "--setup"});
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // With no installer on PATH the run fails with exit 1 and standard error gives the command to
    // type; this path has no characters needing quotes, so it appears bare.
    EXPECT_TRUE(r.err.contains("sudo apt install " + deb)) << r.err.toStdString();
}
