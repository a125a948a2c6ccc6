#pragma once

#include <QString>

namespace onewire {

// Diagnostics of the real adapters: one line per cause. A cause that strikes again (at
// every scan, say) is not repeated until the adapter worked or another cause came between.
void reportAdapterProblem(const QString &text);
// The adapter opened and answered: the next problem is reported again.
void adapterWorks();

} // namespace onewire
