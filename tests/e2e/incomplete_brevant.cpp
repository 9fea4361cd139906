// A programmer-control library that lacks only ZVQ_GetMessage: the station
// must refuse it like one that lacks any other export. Never initialised.
#include <cstdint>

#define EXPORT extern "C" __declspec(dllexport)

EXPORT int32_t ZVQ_InitialBrevant(void*, void*, const char16_t*, int32_t) { return 1; }
EXPORT int32_t ZVQ_GetWriterInformation(int32_t, void*) { return 0; }
EXPORT int32_t ZVQ_UpdateFirmware(void*, int32_t, void*) { return 1; }
EXPORT int32_t ZVQ_ExecuteWriterAction(void*, const char16_t*, void*, int32_t) { return 1; }
EXPORT int32_t ZVQ_UpdateFirmwareEx(void*, int32_t, void*, int32_t) { return 1; }
