// Test entry for non-widget tests: Qt SQL and serial need an application object.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Error reports of the code under test go into a folder of this run's
    // own, never beside the test programs.
    QTemporaryDir reports;
    if (qEnvironmentVariableIsEmpty("VOREN_REPORT_DIR"))
        qputenv("VOREN_REPORT_DIR", QFile::encodeName(reports.path()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
