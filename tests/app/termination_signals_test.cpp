// SIGTERM, SIGINT and SIGHUP end the application the orderly way: the event loop returns normally and
// the quit notice that the termination path hangs on goes out.
#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace tessaron;

TEST(TerminationSignalsTest, EachSignalQuitsTheEventLoopThroughTheQuitNotice) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationSignals signals_;
        bool quitNoticed = false;
        const auto noticed =
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitNoticed = true; });
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        // Should the signal be lost, the loop still ends, with a status that fails the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        guard.start(5000);
        const int status = QCoreApplication::exec();
        QObject::disconnect(noticed);
        EXPECT_EQ(status, 0) << "signal " << signal;
        EXPECT_TRUE(quitNoticed) << "signal " << signal;
    }
}
