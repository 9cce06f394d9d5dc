// Marks a function as part of the engine's export table. The build collects every
// function declared with VT_EXPORT in this folder into the WebAssembly export list.
#pragma once

#include <cstdint>

#define VT_EXPORT extern "C" __attribute__((used, visibility("default")))
