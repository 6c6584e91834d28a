// The software package of a medium: which .deb is chosen, and what
// "Установка ПО" does with it where the medium's installer is not a native
// program: the desktop's package installer, or the command to type.
#include "install/debpackage.h"
#include "install/mediumactions.h"
#include "samplemedium.h"
#include "support/scopedenv.h"

#include <gtest/gtest.h>

using namespace install;
using installtest::SampleMedium;

namespace {

int sign(int v)
{
    // Reduces a comparison result to -1, 0 or 1, so results of any magnitude can be compared with
    // the expected sign.
    return (v > 0) - (v < 0);
}

MediumActions actionsOn(const QString &root, QStringList *started = nullptr)
{
    // The opener always refuses, so no desktop default application can stand in; the launcher
    // notes each program before really starting it detached.
    return MediumActions(
        Medium(root), [](const QUrl &) { return false; },
        [started](const QString &program, const QStringList &args, platform::WindowShow show) {
            if (started)
                *started << program;
            return platform::startDetachedProgram(program, args, show);
        });
}

} // namespace

TEST(DebianVersion, OrderedAsDpkgOrdersThem)
{
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"1.0.0", "1.0.0", 0},     {"1.2.0", "1.10.0", -1},   {"1.0", "1.0.0", -1},
        {"1.0~rc1", "1.0", -1},    {"1.0~rc1", "1.0~rc2", -1}, {"1.0-1", "1.0-2", -1},
        {"1.0-10", "1.0-9", 1},    {"1:0.9", "2.0", 1},       {"0:1.0", "1.0", 0},
        {"1.0a", "1.0+", -1},      {"1.01", "1.1", 0},        {"1.0-1~bpo1", "1.0-1", -1},
        {"2.0.0-1", "10.0.0-1", -1},
    };
    // Each pair is checked both ways, so the ordering must be antisymmetric. The rows show the
    // rules kept: a tilde sorts before everything, even the end of the string; an epoch outweighs
    // the rest and 0: equals none; digit runs compare as numbers, so 1.01 equals 1.1; a letter
    // sorts before +.
    for (const auto &c : cases) {
        EXPECT_EQ(sign(compareDebianVersions(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(compareDebianVersions(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(DebFileName, ReadsNameVersionAndArchitecture)
{
    const struct {
        const char *name;
        bool isDeb;
        const char *package, *version, *arch;
    } cases[] = {
        {"voren8_1.0.0_amd64.deb", true, "voren8", "1.0.0", "amd64"},
        {"VOREN8_1.2.0-1_ALL.DEB", true, "VOREN8", "1.2.0-1", "ALL"},
        {"voren8_1%3a2.0_amd64.deb", true, "voren8", "1:2.0", "amd64"},
        {"voren8.deb", true, "", "", ""},
        {"voren8_1.0_amd64_extra.deb", true, "", "", ""},
        {"voren8_1.0.0_amd64.deb.txt", false, "", "", ""},
        {".deb", false, "", "", ""},
    };
    for (const auto &c : cases) {
        // Only the file name matters, and %3a in the version reads as a colon. A .deb without
        // exactly three underscore-separated fields still counts, but with empty fields; the
        // extension matches in any case, while .deb alone or a further extension does not.
        const auto f = readDebFileName(QStringLiteral("/m/setup/") + c.name);
        ASSERT_EQ(f.has_value(), c.isDeb) << c.name;
        if (!f)
            continue;
        EXPECT_EQ(f->path, QStringLiteral("/m/setup/") + c.name);
        EXPECT_EQ(f->package, c.package) << c.name;
        EXPECT_EQ(f->version, c.version) << c.name;
        EXPECT_EQ(f->architecture, c.arch) << c.name;
    }
}

TEST(SetupPackage, NewestOfOursForThisComputerIsChosen)
{
    const struct {
        QStringList files;
        const char *chosen; // nullptr: none
        int seen;
    } cases[] = {
        {{"voren8_1.2.0_amd64.deb", "voren8_1.10.0_amd64.deb", "voren8_1.9.9_amd64.deb"},
         "voren8_1.10.0_amd64.deb", 3},
        {{"voren8_1.0.0_amd64.deb", "voren8_9.0.0_arm64.deb"}, "voren8_1.0.0_amd64.deb", 2},
        {{"voren8_2.0.0~rc1_amd64.deb", "voren8_1.9.0_amd64.deb"}, "voren8_2.0.0~rc1_amd64.deb", 2},
        {{"voren8_2.0~rc1_amd64.deb", "voren8_2.0_amd64.deb"}, "voren8_2.0_amd64.deb", 2},
        {{"libfoo_9.0_amd64.deb", "voren8_1.0.0_amd64.deb"}, "voren8_1.0.0_amd64.deb", 2},
        {{"voren8_1.0.0_all.deb", "voren8-manual.deb"}, "voren8_1.0.0_all.deb", 2},
        {{"voren8.deb"}, "voren8.deb", 1},
        {{"voren8_1.0.0_arm64.deb"}, nullptr, 1},
        {{"setup.exe", "readme.txt"}, nullptr, 0},
    };
    for (const auto &c : cases) {
        SampleMedium m;
        // The sample's setup.exe is removed so the setup folder holds only the row's files.
        QFile::remove(m.path("setup/setup.exe"));
        for (const QString &f : c.files)
            m.write("setup/" + f, "!<arch>\n");
        // With this computer taken as amd64, the highest version wins by Debian ordering (1.10.0
        // over 1.9.9, 2.0 over 2.0~rc1), all fits any machine and arm64 does not, other packages
        // are passed over, and debFilesSeen counts every .deb found, chosen or not.
        const PackageChoice choice = choosePackage(Medium(m.root), QStringLiteral("amd64"));
        const std::string label = c.files.join(' ').toStdString();
        EXPECT_EQ(choice.debFilesSeen, c.seen) << label;
        ASSERT_EQ(choice.chosen.has_value(), c.chosen != nullptr) << label;
        if (c.chosen) {
            EXPECT_EQ(choice.chosen->path, m.path(QStringLiteral("setup/") + c.chosen)) << label;
        }
    }
}

TEST(SetupPackage, CommandToTypeQuotesThePathForTheShell)
{
    const struct {
        const char *path, *command;
    } cases[] = {
        {"/media/cdrom/setup/voren8_1.0.0_amd64.deb", "sudo apt install /media/cdrom/setup/voren8_1.0.0_amd64.deb"},
        {"/media/user/VOREN 8/setup/voren8_1.0.0_amd64.deb",
         "sudo apt install '/media/user/VOREN 8/setup/voren8_1.0.0_amd64.deb'"},
        {"/media/O'Brien/setup/x.deb", "sudo apt install '/media/O'\\''Brien/setup/x.deb'"},
        {"/media/$(rm -rf ~)/x.deb", "sudo apt install '/media/$(rm -rf ~)/x.deb'"},
        {"/media/Диск/x.deb", "sudo apt install '/media/Диск/x.deb'"},
        // A final line break would end the command there.
        {"/media/x.deb\n", "sudo apt install '/media/x.deb\n'"},
    };
    // A path of plain characters stays bare; anything else goes in single quotes, with each single
    // quote inside written as '\'' so the shell rejoins it.
    for (const auto &c : cases)
        EXPECT_EQ(aptInstallCommand(QString::fromUtf8(c.path)), QString::fromUtf8(c.command)) << c.path;
}

TEST(SetupPackage, HandedToTheFirstKnownInstallerOnPathAsOneArgument)
{
    const struct {
        QStringList onPath;
        const char *expectedProgram;
        QStringList optionsBeforeFile;
    } cases[] = {
        {{"gdebi-gtk", "gnome-software"}, "gdebi-gtk", {}},
        {{"qapt-deb-installer"}, "qapt-deb-installer", {}},
        {{"gnome-software"}, "gnome-software", {"--local-filename"}},
    };
    for (const auto &c : cases) {
        SampleMedium m;
        m.write("SETUP/voren8_1.0.0_amd64.deb", "!<arch>\n");
        const QString deb = m.path("SETUP/voren8_1.0.0_amd64.deb");
        // The lower-case setup folder, with the sample's setup.exe, is moved aside so the package
        // can be found only through the case-blind lookup of SETUP.
        QDir(m.root).rename("setup", "old-setup"); // only the upper-case folder holds a package
        for (const QString &name : c.onPath)
            m.addRecorder("bin/" + name);
        const ScopedEnv path("PATH", QFile::encodeName(m.path("bin")));
        QStringList started;
        // Installers are tried in a fixed order, gdebi-gtk before gnome-software; only the first
        // found is started, and gnome-software gets --local-filename before the package path.
        const ActionResult r = actionsOn(m.root, &started).runInstaller();
        const QString program = m.path(QStringLiteral("bin/") + c.expectedProgram);
        EXPECT_TRUE(r.done) << r.report.toStdString();
        EXPECT_EQ(started, QStringList{program});
        EXPECT_EQ(SampleMedium::argumentsOf(program), c.optionsBeforeFile + QStringList{deb});
    }
}

TEST(SetupPackage, WithoutAnInstallerTheMessageGivesTheCommand)
{
    SampleMedium m;
    m.write("setup/voren8_1.0.0_amd64.deb", "!<arch>\n");
    QDir(m.root).mkpath("emptybin");
    const ScopedEnv path("PATH", QFile::encodeName(m.path("emptybin")));
    QStringList started;
    const ActionResult r = actionsOn(m.root, &started).runInstaller();
    // With no known installer on PATH nothing starts and done is false; the report names gdebi-gtk
    // and ends with the apt command on its own line.
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(r.report.contains("gdebi-gtk")) << r.report.toStdString();
    EXPECT_TRUE(r.report.endsWith("\nsudo apt install " + m.path("setup/voren8_1.0.0_amd64.deb")))
        << r.report.toStdString();
}

TEST(SetupPackage, PackagesOfAnotherArchitectureAreNamedNotInstalled)
{
    SampleMedium m;
    m.write("setup/voren8_1.0.0_s390x.deb", "!<arch>\n");
    m.addRecorder("bin/gdebi-gtk");
    const ScopedEnv path("PATH", QFile::encodeName(m.path("bin")));
    QStringList started;
    const ActionResult r = actionsOn(m.root, &started).runInstaller();
    // An installer is present, but a package for another architecture is not handed over: the
    // report names this computer's architecture and the setup folder instead.
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(r.report.contains(debianArchitecture())) << r.report.toStdString();
    EXPECT_TRUE(r.report.contains(m.path("setup"))) << r.report.toStdString();
}
