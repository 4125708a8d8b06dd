#include <QCoreApplication>
#include <gtest/gtest.h>

// Under wine the process has a scratch prefix and home of its own (run-wine-tests.sh): nothing
// to redirect here.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
