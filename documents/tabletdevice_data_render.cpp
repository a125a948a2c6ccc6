#include "documents/tabletdevice_data.h"

// The report's pages; nothing is drawn yet.
void TabletDevice_Data::render() {}
