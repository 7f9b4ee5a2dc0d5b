/*
 * Reads members out of a zip archive held in memory through libzip, and resolves relationship
 * targets to member names. open_zip_package wraps the caller's bytes without copying them and
 * returns a shared handle that discards the archive when the last copy goes. read_zip_member
 * locates a member by name, checks its stated size, inflates it and then confirms that size by
 * trying to read one byte more. resolve_part_target is string work alone and touches no archive.
 */
#include "importer/sheet_zip.h"

#include <zip.h>

#include <vector>

namespace tolvane {
namespace {

// No real schedule workbook's part comes near this; a larger member is a zip
// bomb or a broken size field. The XML parser needs up to about twenty times
// a part's size for a part made of tiny elements, so the bound also keeps a
// small file from taking gigabytes once inflated.
constexpr zip_uint64_t max_member_size = 128ull * 1024 * 1024;

// Turns a libzip error code into its message, releasing the error record afterwards.
std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

Result<ZipPackage> open_zip_package(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source reads the caller's buffer in place and never frees it.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("not a zip package: " + text);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        // When opening fails the source is still the caller's to free; on success the archive owns
        // it.
        zip_source_free(source);
        return fail("not a zip package: " + text);
    }
    zip_error_fini(&error);
    // zip_discard closes without writing anything back and frees the source along with the
    // archive.
    return ZipPackage{std::shared_ptr<zip>(archive, [](zip_t* z) { zip_discard(z); })};
}

bool zip_has_member(const ZipPackage& package, const std::string& name) {
    return zip_name_locate(package.archive.get(), name.c_str(), 0) >= 0;
}

Result<std::string> read_zip_member(const ZipPackage& package, const std::string& name) {
    zip_t* archive = package.archive.get();
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0) return fail("the package has no part " + name);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        return fail("the part " + name + " cannot be read");
    }
    // Checked on the stated size before the buffer is allocated.
    if (stat.size > max_member_size) return fail("the part " + name + " is too large");
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        return fail("the part " + name + " cannot be read: " + zip_strerror(archive));
    }
    std::string data(static_cast<std::size_t>(stat.size), '\0');
    zip_uint64_t done = 0;
    std::string problem;
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file, data.data() + done, stat.size - done);
        if (got < 0) {
            problem = zip_file_strerror(file);
            break;
        }
        // A read of 0 before the stated size is reached means the member is shorter than declared.
        if (got == 0) {
            problem = "unexpected end of data";
            break;
        }
        done += static_cast<zip_uint64_t>(got);
    }
    // Reading past the stated size would reveal a member longer than declared;
    // libzip checks the CRC when the whole member has been read.
    if (problem.empty()) {
        char extra;
        const zip_int64_t more = zip_fread(file, &extra, 1);
        if (more < 0) problem = zip_file_strerror(file);
        else if (more > 0) problem = "the stored size is wrong";
    }
    // The file is closed on every path; its error is reported only when no earlier problem was
    // found.
    const int close_code = zip_fclose(file);
    if (problem.empty() && close_code != 0) problem = zip_error_text(close_code);
    if (!problem.empty()) return fail("the part " + name + " cannot be read: " + problem);
    return data;
}

std::string resolve_part_target(std::string_view owner_part, std::string_view target) {
    std::vector<std::string> parts;
    auto push_segments = [&parts](std::string_view path) {
        std::size_t start = 0;
        // The <= lets the segment after the final slash be taken: slash becomes size, and start
        // then passes it.
        while (start <= path.size()) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string_view::npos) slash = path.size();
            const std::string_view segment = path.substr(start, slash - start);
            if (segment == "..") {
                // A .. at the top is dropped, so a target never climbs above the package root.
                if (!parts.empty()) parts.pop_back();
            } else if (!segment.empty() && segment != ".") {
                parts.emplace_back(segment);
            }
            start = slash + 1;
        }
    };
    // Relative targets start in the owner's folder: "xl/workbook.xml" with "../docProps/app.xml"
    // pushes xl, pops it for .., and yields "docProps/app.xml".
    if (target.empty() || target.front() != '/') {
        const std::size_t slash = owner_part.rfind('/');
        if (slash != std::string_view::npos) push_segments(owner_part.substr(0, slash));
    }
    push_segments(target);
    std::string result;
    for (const auto& segment : parts) {
        if (!result.empty()) result += '/';
        result += segment;
    }
    return result;
}

}  // namespace tolvane
