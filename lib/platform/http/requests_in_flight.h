// How many requests of this process's HTTP sessions are under way: sent (or
// being downloaded) and not yet answered or failed. A test waits for zero
// before it destroys the holders an answer would reach.
#pragma once

#include <cstddef>

namespace pennalo::http {

std::size_t requestsInFlight();

}  // namespace pennalo::http
