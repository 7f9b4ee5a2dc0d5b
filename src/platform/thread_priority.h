#pragma once
// Priority of background threads.

namespace tolvane::platform {

// Lowers the calling thread below the normal priority, so that it gets a processor when
// threads of normal priority (the senders) do not need it, and still runs on a busy
// computer. Returns false when the system refused; the thread then runs as before.
bool lower_current_thread_priority();

}  // namespace tolvane::platform
