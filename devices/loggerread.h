#pragma once

#include <functional>

class TabletDevice;

// Reading a logger completely: identification, the memory image step by step, decoding.
namespace loggerread {

enum class Outcome {
    NotIdentified, // the logger did not answer its identification
    StepFailed,    // a read step failed; the partial image was dropped
    Cancelled,     // beforeStep said stop; the partial image was dropped
    Done           // read and decoded, or already complete (no step was run)
};

// Runs before every read step with the percentage read so far (0 before the first step);
// answering false cancels the read.
using StepCheck = std::function<bool(int percent)>;

// Reads device completely. A logger already read completely keeps its image and data, and
// beforeStep is never called for it.
Outcome readCompletely(TabletDevice &device, const StepCheck &beforeStep = StepCheck());

} // namespace loggerread
