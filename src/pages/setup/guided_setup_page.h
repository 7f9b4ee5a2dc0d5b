#pragma once
// The guided station setup: a five-step wizard (Station, Schedule, Equipment, Test, Go live)
// that takes one station output from an empty record to a tested route ready for Go Live.

#include <string>
#include <vector>

namespace tolvane {

struct AppState;

void guided_setup_page(AppState& state);

// The Test step's report panel: the heading by whether the run passed, then every report
// line in the monospace style, coloured by its first four bytes (FAIL, PASS, WARN).
void draw_analyzer_result(const std::vector<std::string>& analyzer_report, bool analyzer_passed);

}  // namespace tolvane
