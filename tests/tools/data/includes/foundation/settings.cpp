#include "foundation/settings.h"
#include "foundation/widgets/messages.h"
#include <QMessageBox>
#include <QSaveFile>
