// SPDX-License-Identifier: GPL-3.0-or-later
// Qt Test counts a skipped case as passed in its exit status, and so would CTest. A test program
// built with KIVOTEC_TEST_GUILESS_MAIN ends with kSkippedExit when a case skipped through
// KIVOTEC_SKIP and none failed; tests/CMakeLists.txt gives such programs that SKIP_RETURN_CODE.
// KIVOTEC_TEST_WIDGETS_MAIN is the same for a test of windows (it needs <QApplication>).
#pragma once

#include <QCoreApplication>
#include <QTest>

namespace testskip {

constexpr int kSkippedExit = 77;
inline bool g_skipped = false;

// qExec's count of failures as the exit status: a failure is never taken for a skip.
inline int ExitStatus(int failed)
{
    if (failed == 0)
        return g_skipped ? kSkippedExit : 0;
    return failed == kSkippedExit ? failed + 1 : failed;
}

}

#define KIVOTEC_SKIP(reason)                                                                       \
    do {                                                                                           \
        testskip::g_skipped = true;                                                                \
        QSKIP(reason);                                                                             \
    } while (false)

#define KIVOTEC_TEST_GUILESS_MAIN(TestObject)                                                      \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return testskip::ExitStatus(QTest::qExec(&tc, argc, argv));                                \
    }

#define KIVOTEC_TEST_WIDGETS_MAIN(TestObject)                                                      \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return testskip::ExitStatus(QTest::qExec(&tc, argc, argv));                                \
    }
