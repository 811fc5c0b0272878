#include <gtest/gtest.h>

#include <QCoreApplication>

// Fetches run on the event loop and the tests await them in nested loops, so every test runs
// with an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
