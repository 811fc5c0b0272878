#include <gtest/gtest.h>

#include <QCoreApplication>

// The fetches wait in nested event loops, so every test runs with an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
