#pragma once
// What the window reads of the server's place: the country table as it loads, and an address's place in it.

#include "app/core/view/geo/address_place.hpp"
#include "app/core/view/geo/geo_loader.hpp"
