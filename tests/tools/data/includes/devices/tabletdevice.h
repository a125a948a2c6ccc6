#pragma once
#include "onewire/tmex.h"
#include "onewire/port.h"
#include "foundation/settings.h"
#include <QtWidgets/QWidget>
#include "documents/snapshot.h"
