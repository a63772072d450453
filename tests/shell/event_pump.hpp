// Lets the Qt event loop of the calling thread run while a test waits.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace tidemark::testing {

// Runs queued events until `done` holds or `limit` passes; answers `done`.
template <typename F>
bool pump_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return done();
}

}  // namespace tidemark::testing
