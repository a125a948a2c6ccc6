#pragma once
#include <QWidget>
#include "foundation/widgets/messages.h"
#include "processing/form.h"
#include "onewire/tmex.h"
