// The online services' two background steps as the engine's loops take
// them: the resend pass over the waiting days (on the tick loop's resend
// worker) and the live-status step (on the live loop). Each step shares the
// engine and the transport, so it may outlive whoever started the loops;
// results are dropped, as the loops want.
#pragma once

#include <memory>

#include "engine/background_loops.hpp"
#include "engine/engine.hpp"
#include "online/api.hpp"

namespace tidemark {

OnlineSteps online_steps(std::shared_ptr<Engine> engine, std::shared_ptr<ApiTransport> api);

}  // namespace tidemark
