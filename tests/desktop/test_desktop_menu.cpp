// The distribution menu's borderless window on a real X server: its own
// minimise button asks the window manager to iconify it (offscreen, Qt only
// records the state), and the window comes back when shown again.
#include "desktop/xdo.h"
#include "install/form2.h"
#include "install/samplemedium.h"

#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace install;

TEST(MenuOnDesktop, MinimiseButtonIconifiesTheWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through xsession.sh";
    installtest::SampleMedium m;
    TForm2 form(MediumActions(
                    Medium(m.root), [](const QUrl &) { return false; },
                    [](const QString &, const QStringList &, platform::WindowShow) { return false; }),
                [](const QString &) {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    desktop::settle(300);
    desktop::click(form.SpeedButton2);
    // Iconified by the window manager: no longer on the screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.windowHandle()->visibility() == QWindow::Minimized; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isActiveWindow(); }, 3000));
    form.showNormal();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isActiveWindow() && !form.isMinimized(); }, 3000));
}
