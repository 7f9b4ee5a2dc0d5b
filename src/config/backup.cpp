/*
 * Turns a TolvaneBackup into JSON text and back, and formats the export time stamp it carries.
 * Writing emits the six keys in a fixed order through the shared writers for the configuration and
 * guide events. Reading declares the same six keys as required fields of one record and hands them
 * to the generic record reader.
 */
#include "config/backup.h"

#include "config/json_reader.h"
#include "config/json_writer.h"

namespace tolvane {
namespace {

// Pads a one-digit value with a leading zero, so 5 gives "05"; two or more digits pass unchanged.
std::string two_digits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

std::string format_exported_at(const LocalDateTime& local, int utc_offset_seconds) {
    std::string out = format_local_datetime(local);
    // The sign goes first, and the hours and minutes come from the absolute offset: -18000 gives
    // "-05:00", 19800 gives "+05:30", and 0 gives "+00:00".
    out += utc_offset_seconds < 0 ? '-' : '+';
    const int magnitude = utc_offset_seconds < 0 ? -utc_offset_seconds : utc_offset_seconds;
    out += two_digits(magnitude / 3600);
    out += ':';
    out += two_digits(magnitude / 60 % 60);
    return out;
}

Result<std::string> write_backup_json(const TolvaneBackup& b) {
    json::Writer w;
    w.begin_object();
    w.key("format_version"); w.unsigned_integer(b.format_version);
    w.key("app_version"); w.string(b.app_version);
    w.key("build_number"); w.string(b.build_number);
    w.key("exported_at"); w.string(b.exported_at);
    w.key("config"); write_app_config(w, b.config);
    w.key("events"); write_schedule_event_list(w, b.events);
    w.end_object();
    return w.take();
}

namespace {

bool read_backup(json::Reader& reader, TolvaneBackup& out) {
    // Every key is required, and unlisted keys are skipped by the record reader; the record may
    // also arrive as a list with its values in this order.
    static const json::Field<TolvaneBackup> fields[] = {
        {"format_version", true, [](json::Reader& r, TolvaneBackup& b) { return r.read_u32(b.format_version); }},
        {"app_version", true, [](json::Reader& r, TolvaneBackup& b) { return r.read_string(b.app_version); }},
        {"build_number", true, [](json::Reader& r, TolvaneBackup& b) { return r.read_string(b.build_number); }},
        {"exported_at", true, [](json::Reader& r, TolvaneBackup& b) { return r.read_string(b.exported_at); }},
        {"config", true, [](json::Reader& r, TolvaneBackup& b) { return read_app_config(r, b.config); }},
        {"events", true, [](json::Reader& r, TolvaneBackup& b) { return read_schedule_event_list(r, b.events); }},
    };
    return json::read_record(reader, "TolvaneBackup", fields, out);
}

}  // namespace

Result<TolvaneBackup> read_backup_json(std::string_view text) {
    return json::read_text<TolvaneBackup>(text, read_backup);
}

}  // namespace tolvane
