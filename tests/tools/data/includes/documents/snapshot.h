#pragma once
#include "devices/tabletdevice.h"
#include "ui_report.h"
