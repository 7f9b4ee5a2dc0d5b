#pragma once
// Process identity, for telling whether a file left by a writer may still be in use.

namespace tolvane::platform {

// The identifier of this process.
long current_process_id();

// True while a process with this identifier exists (also when it belongs to another
// user); false only when the system says there is none.
bool process_is_running(long pid);

}  // namespace tolvane::platform
