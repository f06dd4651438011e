/*
 * Looks for Mesa's software driver and puts the result into the slot the caller shares, once per
 * call.
 */
#include "app/core/renderer/software.hpp"

#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::renderer";

}  // namespace

MesaOffer look_up_mesa() {
    MesaOffer offer = mesa_offer(platform::env_var("LIBGL_DRIVERS_PATH"));
    if (std::holds_alternative<MesaNotOffered>(offer))
        log::info(kLogTarget, "Mesa's software renderer isn't offered: no swrast_dri.so");
    return offer;
}

void offer_mesa(const std::shared_ptr<ResultSlot<MesaOffer>>& slot) {
    slot->put(look_up_mesa());
}

// Success rests only on installed_mesa() finding a driver at this moment.
void install_mesa_task(const std::shared_ptr<ResultSlot<JobDone>>& slot) {
    if (auto driver = installed_mesa()) {
        log::info(kLogTarget, "Mesa's software renderer is there: " + driver->string());
        slot->put({});
        // Leaving here keeps the failure below from being put into the same slot.
        return;
    }
    log::warn(kLogTarget, "Mesa's software renderer wasn't installed: no swrast_dri.so");
    // The package name travels as an argument beside the message, not inside its text.
    slot->put(std::unexpected(
        HelperFailure(engine::RunError::Message{kMesaMissing, {{"package", std::string(kMesaPackage)}}})));
}

}  // namespace kzo::app
