// The medium's lists, case-blind lookup and the web-site shortcut.
#include "install/medium.h"
#include "install/websiteshortcut.h"
#include "samplemedium.h"

#include <gtest/gtest.h>

using namespace install;
using installtest::SampleMedium;

TEST(MediumList, OnlyPdfAndMp4FilesInNameOrderWithoutTheirExtension)
{
    SampleMedium m;
    // The folder is asked for in lower case and found as DOCUMENT; extensions match in any case,
    // so Intro.mp4 and Manual.PDF both count.
    const FolderList list = Medium(m.root).listFolder("document");
    EXPECT_TRUE(list.folderFound);
    EXPECT_EQ(list.folderPath, m.path("DOCUMENT"));
    QStringList lines, paths;
    for (const ListEntry &e : list.entries) {
        lines << e.line;
        paths << e.filePath;
    }
    // notes.txt and the folder x.pdf are left out.
    EXPECT_EQ(lines, QStringList({"Intro", "Manual", installtest::kOddLine}));
    EXPECT_EQ(paths, QStringList({m.path("DOCUMENT/Intro.mp4"), m.path("DOCUMENT/Manual.PDF"),
                                  m.path("DOCUMENT/" + installtest::kOddName)}));
}

TEST(MediumList, OrderIgnoresLetterCaseAndIsStable)
{
    SampleMedium m;
    for (const char *f : {"ad/beta.pdf", "ad/alpha.pdf", "ad/Alpha.mp4", "ad/ALPHA.pdf", "ad/Gamma.Pdf"})
        m.write(f, "x");
    QStringList lines;
    for (const ListEntry &e : Medium(m.root).listFolder("AD").entries)
        lines << e.line;
    // Sorting ignores letter case, so beta falls between the alphas and Gamma; names differing
    // only in case keep a fixed order among themselves, and the folder name AD matches ad.
    EXPECT_EQ(lines, QStringList({"Alpha", "ALPHA", "alpha", "beta", "Gamma", "Promo"}));
}

TEST(MediumList, MissingFolderIsAnEmptyListNotAnError)
{
    SampleMedium m;
    QDir(m.path("ad")).removeRecursively();
    const FolderList list = Medium(m.root).listFolder("ad");
    EXPECT_FALSE(list.folderFound);
    EXPECT_TRUE(list.entries.isEmpty());
    // Even for a missing folder, folderPath gives where it was looked for, so a message can name
    // it.
    EXPECT_EQ(list.folderPath, m.path("ad"));
}

TEST(MediumList, LineCutsOnlyTheLastExtension)
{
    const struct {
        const char *name, *line;
    } cases[] = {{"Guide.v2.pdf", "Guide.v2"}, {"Manual.PDF", "Manual"}, {"a b.c.MP4", "a b.c"},
                 {"noext", "noext"}};
    // Only the text after the last dot is cut, in any letter case; a name without a dot stays
    // whole.
    for (const auto &c : cases)
        EXPECT_EQ(lineForFileName(c.name), QString(c.line)) << c.name;
}

TEST(MediumLookup, FoldersAndFilesAreFoundInAnyLetterCase)
{
    SampleMedium m;
    const Medium medium(m.root);
    EXPECT_EQ(medium.resolve("pdf/SumatraPDF"), m.viewer);
    // Backslashes work as separators and each part is matched case-blind against what exists on
    // the medium.
    EXPECT_EQ(medium.resolve("Video\\vlc\\VLC"), m.player);
    EXPECT_EQ(medium.resolve("document/manual.pdf"), m.path("DOCUMENT/Manual.PDF"));
    // A missing part keeps the spelling asked for.
    EXPECT_EQ(medium.resolve("pdf/Missing/x.exe"), m.path("PDF/Missing/x.exe"));
}

TEST(WebsiteShortcut, OnlyHttpAndHttpsAddressesAreAccepted)
{
    const struct {
        const char *content;
        bool accepted;
    } cases[] = {
        {"[InternetShortcut]\r\nURL=http://example.org/\r\n", true},
        {"[InternetShortcut]\nurl=https://example.org/a?b=1\n", true},
        {"URL=HTTP://EXAMPLE.ORG\n", true},
        {"[InternetShortcut]\r\nURL=file:///etc/passwd\r\n", false},
        {"URL=javascript:alert(1)\n", false},
        {"URL=C:\\Windows\\system32\\cmd.exe\n", false},
        {"URL=http:///no-host\n", false},
        {"URL=\n", false},
        {"[InternetShortcut]\nIconIndex=0\n", false},
    };
    // Only an http or https address with a host is accepted; the key and the scheme may be in any
    // case, the section header may be absent and lines may end in CR LF.
    for (const auto &c : cases) {
        const ShortcutAddress a = parseInternetShortcut(c.content);
        EXPECT_EQ(a.accepted, c.accepted) << c.content;
        if (c.accepted) {
            EXPECT_TRUE(a.url.scheme().startsWith("http")) << c.content;
        }
    }
    // A rejected address still returns its raw text, so the caller can quote it in a message.
    EXPECT_EQ(parseInternetShortcut("URL=javascript:alert(1)\n").text, "javascript:alert(1)");
}
