#pragma once
#include "onewire/tmex.h"
#include "foundation/settings.h"
