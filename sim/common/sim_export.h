#pragma once
// Exports of the simulated libraries: plain C names in the device-library
// calling convention (the 32-bit link drops the stdcall decoration).
#include "devices/device_abi.h"

#define SIM_EXPORT extern "C" __declspec(dllexport)
