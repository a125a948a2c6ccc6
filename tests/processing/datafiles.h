#pragma once

// The data files fixture lives in tests/support/ now; this name stays for tests written
// against the old one until their includes follow.
#include "tests/support/datafiles.h"
