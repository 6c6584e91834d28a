// Test entry for widget tests (run with QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Error reports of the code under test go into a folder of this run's
    // own, never beside the test programs.
    QTemporaryDir reports;
    if (qEnvironmentVariableIsEmpty("VOREN_REPORT_DIR"))
        qputenv("VOREN_REPORT_DIR", QFile::encodeName(reports.path()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
