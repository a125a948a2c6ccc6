/*
 * Picks the flag of every part except the weekday, 0x01.
 */
#pragma once

#include "foundation/vt/vtdatetime.h"

// DD.MM.20YY hh:mm:ss
class VTDDMMCCYYhhmmss : public VTDateTime
{
public:
    VTDDMMCCYYhhmmss() : VTDateTime(0xFE) {}
};
