#pragma once

#include <chrono>
#include <functional>

// Asks `condition` every `poll` until it holds (true) or `timeout` has passed
// (false): for a state another thread changes and tells no one of.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll);
