// The exports every host call relies on: memory blocks, the result buffer, lifecycle.
// Each family of exports declares its own in a header beside this one.
#pragma once

#include "wasm/export.h"

VT_EXPORT void* vt_alloc(uint32_t size);
VT_EXPORT void vt_free(void* address, uint32_t size);
VT_EXPORT const uint8_t* vt_result_ptr();
VT_EXPORT uint32_t vt_result_len();
VT_EXPORT void vt_reset();
VT_EXPORT int32_t vt_threads(int32_t count);
