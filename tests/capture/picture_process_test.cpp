// How a drawing process ended decides what is remembered of its picture:
// only an ending that is the picture's doing keeps its files from being
// drawn again. A process that ran out of time without having used half of
// it on the processor was starved (a busy computer), not stuck on the
// picture: it is no verdict, and the next start draws the picture again.
#include "capture/picture_process.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace tidemark {
namespace {

using namespace std::chrono_literals;
using End = LimitedRun::End;

TEST(PictureProcess, AnEndingIsThePicturesFaultUnlessTheDrawingWasNeverLetRun) {
    const ProcessLimits limits{.time = 2000ms, .address_space = 0, .output = 1024};
    struct Case {
        const char* what;
        End end;
        std::chrono::milliseconds cpu;
        PictureFailure failure;
    };
    const Case cases[] = {
        {"exit 1", End::Exited, 80ms, PictureFailure::Bad},
        {"killed", End::Killed, 80ms, PictureFailure::Bad},
        {"over output", End::OverOutput, 300ms, PictureFailure::Bad},
        {"over time, 90 % of it on the processor", End::OverTime, 1800ms, PictureFailure::Bad},
        {"over time, half of it on the processor", End::OverTime, 1000ms, PictureFailure::Bad},
        {"over time, not quite half of it on the processor", End::OverTime, 999ms,
         PictureFailure::NotDrawn},
        {"over time, 10 % of it on the processor", End::OverTime, 200ms, PictureFailure::NotDrawn},
        {"not started", End::NotStarted, 0ms, PictureFailure::NotDrawn},
    };
    for (const Case& c : cases) {
        LimitedRun run;
        run.end = c.end;
        run.code = c.end == End::Exited ? 1 : 0;
        run.signal = c.end == End::Killed ? SIGSEGV : 0;
        run.cpu = c.cpu;
        EXPECT_EQ(drawing_failure(run, limits), c.failure) << c.what;
    }
}

}  // namespace
}  // namespace tidemark
