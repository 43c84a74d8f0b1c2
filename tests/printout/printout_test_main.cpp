#include <gtest/gtest.h>

#include <QGuiApplication>

// The printed invoice needs Qt Gui: a QGuiApplication on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
