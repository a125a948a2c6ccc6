#pragma once
#include "workspace/panel.h"
#include <QDialog>
