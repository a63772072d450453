#include "engine/repair_worker.hpp"

#include "engine/engine.hpp"

namespace tidemark {

namespace {

bool tidy_done(Engine& engine) {
    auto done = engine.tidy_fragments_done();
    return done && *done == kTidyFragmentsDone;
}

void tidy_until_done(Engine& engine, const OffsetNow& offset, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        auto step = engine.tidy_fragments_step(offset());
        if (!step || step->done) {
            (void)engine.mark_tidy_fragments_done();
            return;
        }
    }
}

}  // namespace

void run_one_time_repairs(Engine& engine, const OffsetNow& offset, const std::atomic<bool>& stop) {
    (void)engine.reset_program_labels();
    (void)engine.forget_oversized_icons();
    if (!tidy_done(engine)) tidy_until_done(engine, offset, stop);
}

RepairWorker::RepairWorker(std::shared_ptr<Engine> engine, OffsetNow offset) {
    (void)engine->reset_program_labels();
    (void)engine->forget_oversized_icons();
    if (tidy_done(*engine)) return;
    thread_ = std::thread([this, engine = std::move(engine), offset = std::move(offset)] {
        tidy_until_done(*engine, offset, stop_);
    });
}

RepairWorker::~RepairWorker() {
    stop_.store(true);
    wait();
}

void RepairWorker::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace tidemark
