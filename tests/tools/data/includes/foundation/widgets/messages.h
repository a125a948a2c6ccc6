#pragma once
#include <QMessageBox>
#include "foundation/settings.h"
