/*
 * Runs the tests under a QCoreApplication, with a scratch home that belongs to this process alone.
 */
#include "support/ScratchHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    useScratchHomeForThisProcess();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
