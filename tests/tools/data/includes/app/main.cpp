#include "onewire/emulator/bus.h"
#include "processing/form.h"
#include <QApplication>
