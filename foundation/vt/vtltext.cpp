/*
 * Turns off the editing inherited from VTEnum: every command is refused, command 0 included.
 */
#include "foundation/vt/vtltext.h"

bool VTLText::key(uint8_t) const
{
    return false;
}
