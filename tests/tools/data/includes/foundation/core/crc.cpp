#include "foundation/core/clock.h"
#include "foundation/settings.h"
