/*
 * Keeps one program-wide seam pointer and falls back to a RealDialogs, built at the first call of
 * instance, while it is null.
 */
#include "foundation/widgets/dialogseam.h"

#include "foundation/widgets/realdialogs.h"

namespace {
// Returns a reference so that install can replace the pointer.
DialogSeam *&installed()
{
    static DialogSeam *seam = nullptr;
    return seam;
}
} // namespace

DialogSeam &DialogSeam::instance()
{
    static RealDialogs real;
    DialogSeam *seam = installed();
    return seam ? *seam : real;
}

void DialogSeam::install(DialogSeam *seam)
{
    installed() = seam;
}
