#pragma once
// Common set-up for every test program: Chromium's environment must be in
// place before the application object exists.
#include <QApplication>
#include <QtTest>

namespace qmtest {
// Sandbox off as root, GPU off, no DNS but loopback names, OpenGL contexts shared.
void prepareEnvironment();
// Shuts the browser run time down (pages and profile) while the application object lives.
void shutdown();
} // namespace qmtest

#define QM_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        qmtest::prepareEnvironment();                                                                              \
        QApplication app(argc, argv);                                                                              \
        TestClass tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        const int rc = QTest::qExec(&tc, argc, argv);                                                              \
        qmtest::shutdown();                                                                                        \
        return rc;                                                                                                 \
    }
