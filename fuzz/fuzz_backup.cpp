// Backup files: a backup that reads must write and read back the same.
#include "config/backup.h"
#include "fuzz_env.h"

TOLVANE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto backup = tolvane::read_backup_json(tolvane::fuzz::as_text(data, size));
    if (!backup) return 0;
    auto text = tolvane::write_backup_json(*backup);
    if (!text) return 0;
    auto again = tolvane::read_backup_json(*text);
    if (!again) tolvane::fuzz::broken("written backup does not read back");
    if (!(again->config == backup->config) || !(again->events == backup->events))
        tolvane::fuzz::broken("backup changed through writing");
    return 0;
}
