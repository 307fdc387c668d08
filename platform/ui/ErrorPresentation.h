#pragma once
// The application's standard error presentation: a modal critical alert with the error's description
// as message and its failure reason and recovery suggestion as informative text, and one "OK" button.
#include "platform/foundation/Error.h"

// Returns whether the presentation resolved the error; this presentation offers no recovery, so the
// answer is always false and callers go on as after an unresolved error.
bool presentError(const Error& error);
