/*
 * Runs a logger read from identification through repeated steps to decoding, clearing the device's
 * data when a step fails or the caller cancels.
 */
#include "devices/loggerread.h"

#include "devices/tabletdevice.h"

namespace loggerread {

Outcome readCompletely(TabletDevice &device, const StepCheck &beforeStep)
{
    if (!device.identify())
        return Outcome::NotIdentified;
    if (device.isReadComplete())
        return Outcome::Done;
    int percent = 0;
    bool complete = false;
    for (;;) {
        // The percentage comes from the previous readNext; once a step reports completion, there
        // is no further chance to cancel.
        if (beforeStep && !beforeStep(percent)) {
            device.clearData();
            return Outcome::Cancelled;
        }
        if (!device.readNext(&complete, &percent)) {
            device.clearData();
            return Outcome::StepFailed;
        }
        if (complete) {
            device.decode();
            return Outcome::Done;
        }
    }
}

} // namespace loggerread
