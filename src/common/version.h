#pragma once
// The station's version, from the one place the build sets it.
#include "tesvar_version.h"
