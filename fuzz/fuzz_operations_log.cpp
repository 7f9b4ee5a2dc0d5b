// operations.log at start-up: the tail read from the end gives exactly the last 100
// lines that splitting the whole file would give.
#include <string>
#include <vector>

#include "config/operations_log.h"
#include "config/storage_paths.h"
#include "config/text.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

namespace {

// Splits on '\n' as the log reader should: a last piece without a break still counts as a line,
// but a final break adds no empty line. For example, "a\r\n\nb" gives "a", "" and "b", and "a\n"
// gives just "a".
std::vector<std::string> last_lines_of_whole(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        const bool has_break = end != std::string::npos;
        if (!has_break) end = text.size();
        std::size_t stop = end;
        // Only a '\r' directly before a break is dropped, so a last line "x\r" with no break after
        // it keeps its '\r'.
        if (has_break && stop > begin && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(begin, stop - begin));
        begin = has_break ? end + 1 : text.size();
    }
    if (lines.size() > 100) lines.erase(lines.begin(), lines.end() - 100);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // put_file aborts when it cannot open the file, so the folder must exist before it runs.
    std::filesystem::create_directories(tolvane::app_data_dir());
    tolvane::fuzz::put_file("Tolvane/operations.log", data, size);
    const std::vector<std::string> loaded = tolvane::load_operation_log();
    std::vector<std::string> expected = last_lines_of_whole(std::string(tolvane::fuzz::as_text(data, size)));
    std::string joined;
    for (const auto& line : expected) joined += line + "\n";
    if (!tolvane::is_valid_utf8(joined)) expected.clear();  // a damaged tail shows nothing
    if (loaded != expected) tolvane::fuzz::broken("log tail differs from the whole file's last lines");
    return 0;
}
