/*
 * The look-up by id goes through the virtual list(), so implementations supply no search.
 */
#include "app/window/door/window_model.hpp"

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

const model::Item* WindowModel::find_item(std::uint64_t id) const {
    return list().find_item(id);
}

}  // namespace kzo::window
