#pragma once
// The software renderer window's look-up and install (the driver's rules are in
// app/core/view/desktop/software_renderer.hpp): both answer from the system's driver and log what they find.

#include <memory>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/desktop/software_renderer.hpp"

namespace kzo::app {

// This process's offer (LIBGL_DRIVERS_PATH), logged when there is none.
MesaOffer look_up_mesa();

void offer_mesa(const std::shared_ptr<ResultSlot<MesaOffer>>& slot);
void install_mesa_task(const std::shared_ptr<ResultSlot<JobDone>>& slot);

}  // namespace kzo::app
