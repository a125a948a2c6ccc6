#pragma once
#include "foundation/core/clock.h"
