/*
 * Picks the flags for day, month, hour and minute, without year.
 */
#pragma once

#include "foundation/vt/vtdatetime.h"

// DD.MM hh:mm
class VTDDMMhhmm : public VTDateTime
{
public:
    VTDDMMhhmm() : VTDateTime(0x66) {}
};
