/*
 * Picks the flags from day to minute, without weekday or seconds.
 */
#pragma once

#include "foundation/vt/vtdatetime.h"

// DD.MM.20YY hh:mm
class VTDDMMCCYYhhmm : public VTDateTime
{
public:
    VTDDMMCCYYhhmm() : VTDateTime(0x7E) {}
};
