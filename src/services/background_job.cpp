/*
 * Holds the process-wide test fault that start_background_job reads at each start, and the failure
 * texts used for its job messages.
 */
#include "services/background_job.h"

#include <atomic>

namespace tolvane {
namespace {
std::atomic<JobFault>& fault_for_tests() {
    // Atomic, so a test may set it while job starts on other threads read it.
    static std::atomic<JobFault> fault{JobFault::None};
    return fault;
}
}  // namespace

void set_job_fault_for_tests(JobFault fault) { fault_for_tests().store(fault); }
JobFault job_fault_for_tests() { return fault_for_tests().load(); }

std::string job_thread_start_failure(const std::string& cause) {
    return "The background job could not be started: " + cause;
}
std::string job_worker_failure(const std::string& cause) {
    return "The background job stopped with an error: " + cause;
}
std::string job_vanished_failure() { return "The background job ended without an answer."; }

}  // namespace tolvane
