#include "../tabletdevice.h"
  #  include "onewire/emulator/bus.h"
#include <qwt_plot.h>
// #include "app/main.cpp"
