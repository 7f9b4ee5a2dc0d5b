// Damaged workbooks of every kind: truncated files, flipped bytes, and
// packages whose parts are cut short. The import must fail with one of its
// messages (or read what survives) and never crash; the sanitizer build of
// this test checks memory safety on the same inputs.

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "importer/weekly_grid.h"
#include "sheet_test_workbooks.h"

namespace tolvane {
namespace {

using testing::TempFolder;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, since
// the stream iterators then meet at once.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    // Truncates before writing, so a shorter damaged copy never keeps the tail of a longer one
    // written earlier to the same path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Imports the bytes as a file with the given extension and checks the outcome
// is a result or one of the import's failure messages.
void expect_handled(const TempFolder& folder, const std::string& extension, const std::string& bytes,
                    const std::string& what) {
    // Every call reuses the same name in the folder, so each damaged input replaces the one before
    // it.
    const auto path = folder.file("damaged." + extension);
    write_bytes(path, bytes);
    ImportRequest request{path, "Excel weekly grid", 2026, 9, "KTVN"};
    const auto result = read_weekly_grid(request);
    // A successful import counts as handled: damage that still leaves a readable workbook is
    // allowed.
    if (result.ok()) return;
    const std::string& message = result.error();
    // rfind from position 0 can only match at the start, so the first two are prefix tests for the
    // open and read failure families, while the other two messages must match exactly; any other
    // text fails the test.
    const bool known = message.rfind("Could not open workbook: ", 0) == 0 ||
                       message.rfind("Could not read worksheet: ", 0) == 0 ||
                       message == "The workbook has no worksheets" ||
                       message == "No valid schedule events were found in this file.";
    // The label in what names the damaged input in the failure output, so a failing length or
    // round can be found again.
    EXPECT_TRUE(known) << what << ": " << message;
}

// Small deterministic generator for the byte flips.
std::uint32_t next_random(std::uint32_t& state) {
    // Xorshift32 step with shifts 13, 17 and 5; a state of 0 would stay 0 forever, so the seed
    // must be nonzero. The caller's state is updated in place, so each call advances the shared
    // sequence.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

struct Originals {
    // Declared before files and therefore constructed first; the constructor writes the .xlsx and
    // .xlsb into it before reading them back.
    TempFolder folder;
    std::vector<std::pair<std::string, std::string>> files;  // extension, bytes
    Originals() {
        // One sheet shared by the written .xlsx, .xlsb and the generated .xls, so those formats
        // carry the same content.
        const std::vector<testing::TestSheet> sheets{testing::mixed_fixture_grid()};
        testing::write_test_xlsx(folder.file("grid.xlsx"), sheets);
        testing::write_test_xlsb(folder.file("grid.xlsb"), sheets);
        const std::filesystem::path fixtures = TOLVANE_FIXTURES_DIR;
        // The bytes are held in memory so tests damage copies without touching the files on disk.
        files = {{"xlsx", read_bytes(folder.file("grid.xlsx"))},
                 {"xlsb", read_bytes(folder.file("grid.xlsb"))},
                 {"xls", read_bytes(fixtures / "mixed-grid.xls")},
                 {"ods", read_bytes(fixtures / "mixed-grid.ods")},
                 {"xls", read_bytes(fixtures / "formula-grid.xls")},
                 // Shared strings continued inside their characters and runs.
                 {"xls", testing::test_xls_bytes(sheets, {.max_record = 40, .rich_strings = true})}};
    }
};

TEST(SheetReaderCorrupt, TruncatedWorkbooksFailToOpen) {
    Originals originals;
    TempFolder work;
    for (const auto& [extension, bytes] : originals.files) {
        // The size floor leaves room for about 60 distinct prefixes and for the half cut below to
        // land well inside the file.
        ASSERT_GT(bytes.size(), 1000u);
        // step = size / 60 + 1 gives about 60 prefixes per file: for 6000 bytes the step is 101
        // and lengths run 0, 101, ..., 5959. Length 0 gives an empty file, and the full length is
        // never tried because the loop stops below the size.
        const std::size_t step = bytes.size() / 60 + 1;
        for (std::size_t length = 0; length < bytes.size(); length += step) {
            expect_handled(work, extension, bytes.substr(0, length),
                           extension + " cut to " + std::to_string(length));
        }
        // Cut well inside: the archive's directory (zip) or the sector table (xls) is lost.
        const auto path = work.file("cut." + extension);
        // Unlike the sweep above, this half cut must fail, and fail at open time, not merely be
        // handled.
        write_bytes(path, bytes.substr(0, bytes.size() / 2));
        ImportRequest request{path, "Excel weekly grid", 2026, 9, "KTVN"};
        const auto result = read_weekly_grid(request);
        ASSERT_FALSE(result.ok()) << extension;
        // Only the prefix is checked; the reason after the colon may differ by format.
        EXPECT_EQ(result.error().rfind("Could not open workbook: ", 0), 0u) << result.error();
    }
}

TEST(SheetReaderCorrupt, FlippedBytesNeverCrash) {
    Originals originals;
    TempFolder work;
    // One state runs across all files and rounds, so the flips depend on the order of
    // originals.files; changing that order or the seed changes every damaged input.
    std::uint32_t state = 0x2545F491u;
    for (const auto& [extension, original] : originals.files) {
        for (int round = 0; round < 60; ++round) {
            std::string bytes = original;
            // Between one and eight flips per round.
            const int flips = 1 + static_cast<int>(next_random(state) % 8);
            for (int k = 0; k < flips; ++k) {
                // Positions may repeat, and flipping the same bit twice restores it. The original
                // must be nonempty, since its size is the modulus.
                const std::size_t at = next_random(state) % bytes.size();
                // Flips exactly one bit of the chosen byte, 1u shifted by 0 to 7.
                bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1u << (next_random(state) % 8)));
            }
            expect_handled(work, extension, bytes, extension + " round " + std::to_string(round));
        }
    }
}

// Rewrites a zip package with one member replaced.
std::string replace_member(const std::string& package, const std::string& name, const std::string& data) {
    // Works through a temporary file because zip_open edits an archive on disk; the folder lives
    // only for this call.
    TempFolder folder;
    const auto path = folder.file("p.zip");
    write_bytes(path, package);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &error);
    // A package libzip cannot open is returned unchanged, so the caller then imports the original
    // bytes.
    if (archive == nullptr) return package;
    // libzip reads the buffer when the archive is closed; `data` outlives that.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    // With ZIP_FL_OVERWRITE a member of that name is replaced, otherwise a new one is added. On
    // failure the source is freed here, since the archive owns a source only once it was added.
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
    }
    // Closing writes the rewritten archive back to p.zip, which is then read back as the result.
    zip_close(archive);
    return read_bytes(path);
}

// Opens the package from memory, read-only, so no temporary file is needed; an unreadable package
// yields no names.
std::vector<std::string> member_names(const std::string& package) {
    std::vector<std::string> names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // When opening fails the source still belongs to this function and is freed here.
    if (archive == nullptr) {
        zip_source_free(source);
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    // zip_discard closes without writing and frees the buffer source the archive owns; the package
    // bytes are not freed, because the 0 passed to zip_source_buffer_create told libzip not to.
    zip_discard(archive);
    return names;
}

// Returns the uncompressed bytes of one member, read in 4 KiB chunks; a member that cannot be
// opened yields an empty string.
std::string member(const std::string& package, const std::string& name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::string data;
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    char buffer[4096];
    zip_int64_t got;
    while (file != nullptr && (got = zip_fread(file, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(got));
    if (file != nullptr) zip_fclose(file);
    zip_discard(archive);
    return data;
}

// Little-endian fields of a file being damaged.
std::uint32_t get32(const std::string& bytes, std::size_t at) {
    // The four bytes from at must exist, as they are indexed unchecked. Builds from the highest
    // byte down: bytes 01 02 03 04 give 0x04030201.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}
void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
    // Writes the lowest byte first, the mirror of get32; the bytes must already exist, since the
    // string is never grown.
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& bytes, std::size_t at, std::uint16_t v) {
    // Same little-endian order for two bytes.
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

// Where things sit in a workbook of write_test_xls (512-byte sectors; the
// Workbook stream contiguous from sector 0 unless it is in the mini stream).
std::size_t sector_offset(std::uint32_t sector) { return (static_cast<std::size_t>(sector) + 1) * 512; }
// fat_offset turns the sector number stored at header offset 0x4C into a file offset;
// sector_offset adds one sector for the 512-byte header, so sector 0 sits at 512 and sector 3 at
// 2048.
std::size_t fat_offset(const std::string& file) { return sector_offset(get32(file, 0x4C)); }
// The same for the sector number stored at header offset 0x30.
std::size_t directory_offset(const std::string& file) { return sector_offset(get32(file, 0x30)); }
// The file offset of the first record of that type in the Workbook stream.
std::size_t record_offset(const std::string& file, std::uint16_t type) {
    // Starts at 512, sector 0, where the Workbook stream begins when it is contiguous as stated
    // above.
    std::size_t at = 512;
    while (at + 4 <= file.size()) {
        // Each record opens with a 2-byte type and a 2-byte length, little-endian, read here as
        // one 32-bit value: the low half is the type, the high half the length.
        const std::uint16_t t = static_cast<std::uint16_t>(get32(file, at) & 0xFFFF);
        const std::uint16_t length = static_cast<std::uint16_t>(get32(file, at) >> 16);
        if (t == type) return at;
        // Skips the 4-byte header plus the body, so the walk needs records to follow each other
        // with no gaps.
        at += 4 + length;
    }
    // Throwing instead of returning a sentinel makes a workbook without that record fail the test
    // that asked for it.
    throw std::runtime_error("record not found");
}

// Small workbooks that would take gigabytes: a part just under the member
// limit made of empty elements (about 137 KB once zipped), in the sheet of an
// .xlsx and in the content of an .ods, and an .ods grid of 250,000 slot rows.
TEST(SheetReaderCorrupt, WorkbooksThatWouldTakeGigabytesAreRefused) {
    Originals originals;
    TempFolder work;
    std::string elements;
    // Reserves 128 MiB so the loop appends without reallocating; it stops at the first size of at
    // least 127 MiB, growing 16 bytes a step.
    elements.reserve(128u * 1024 * 1024);
    while (elements.size() < 127u * 1024 * 1024) elements += "<c/><c/><c/><c/>";
    // sheet and content each hold their own copy of the elements, about 127 MiB apiece.
    const std::string sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row>)" +
                              elements + "</row></sheetData></worksheet>";
    const std::string content =
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"><office:body><office:spreadsheet>)"
        R"(<table:table table:name="Big"><table:table-row>)" +
        elements + "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    // Releases the original buffer once both copies exist, lowering peak memory before the
    // packages are built.
    elements.clear();
    elements.shrink_to_fit();
    struct Case {
        const char* file;
        std::string bytes;
        const char* message;
    };
    // Positions follow the order in Originals: 0 is the .xlsx, 3 the .ods.
    const std::string& xlsx = originals.files[0].second;
    const std::string& ods = originals.files[3].second;
    // One row repeated 250000 times, each with a 12:00 AM label and seven Show cells; the import
    // must refuse the row count against the 1440 minutes of a day.
    const std::string rows =
        R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
        R"(<office:body><office:spreadsheet><table:table table:name="Rows">)"
        R"(<table:table-row table:number-rows-repeated="250000"><table:table-cell office:value-type="string"><text:p>12:00 AM</text:p></table:table-cell>)"
        R"(<table:table-cell table:number-columns-repeated="7" office:value-type="string"><text:p>Show</text:p></table:table-cell></table:table-row>)"
        R"(</table:table></office:spreadsheet></office:body></office:document-content>)";
    // The oversized sheet part of the .xlsx is refused while reading the worksheet, but the
    // oversized content.xml of an .ods is refused at open time, hence the two prefixes.
    const Case cases[] = {
        {"elements.xlsx", replace_member(xlsx, "xl/worksheets/sheet1.xml", sheet),
         "Could not read worksheet: the part xl/worksheets/sheet1.xml is too large"},
        {"elements.ods", replace_member(ods, "content.xml", content),
         "Could not open workbook: the part content.xml is too large"},
        {"rows.ods", replace_member(ods, "content.xml", rows),
         "Could not read worksheet: the sheet has 250000 time rows, more than the 1440 minutes of a day"},
    };
    for (const auto& c : cases) {
        const auto path = work.file(c.file);
        write_bytes(path, c.bytes);
        // Each package must stay under 400 KiB on disk, so what is tested is expansion, not file
        // size.
        EXPECT_LT(std::filesystem::file_size(path), 400u * 1024) << c.file;
        const auto result = read_weekly_grid(ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"});
        ASSERT_FALSE(result.ok()) << c.file;
        EXPECT_EQ(result.error(), c.message) << c.file;
    }
}

TEST(SheetReaderCorrupt, DamagedXlsContainersAndRecordsFailWithTheirReason) {
    const std::vector<testing::TestSheet> sheets{testing::mixed_fixture_grid()};
    const std::string good = testing::test_xls_bytes(sheets);
    // A one-cell workbook whose stream lies in the mini stream, the input of the mini stream case.
    const std::string mini = testing::test_xls_bytes({{"Tiny", {{0, 0, std::string("12:00 AM")}}}}, {.mini_stream = true});
    // The variant built with label_records, the input of the cases that look up records of type
    // 0x0204.
    const std::string labels = testing::test_xls_bytes(sheets, {.label_records = true});
    // Each expected message is one of these prefixes plus the reason and closing parenthesis; some
    // damage is caught when the workbook opens, some only when a worksheet is read.
    const std::string open_failure = "Could not open workbook: not a readable Excel 97-2003 workbook (";
    const std::string read_failure = "Could not read worksheet: not a readable Excel 97-2003 workbook (";
    struct Case {
        const char* name;
        const std::string* original;
        // The captureless lambdas below convert to this plain function pointer; each edits a copy
        // of its original in place.
        void (*damage)(std::string&);
        std::string message;
    };
    // Container cases edit header fields, sector table entries and directory entries found through
    // the helpers above; for example, the first writes 0 into the sector table entry of sector 1,
    // so the chain from sector 0 returns to 0. Record cases rewrite the length field two bytes
    // into the first record of a type, or a field further into its body.
    const Case cases[] = {
        {"sector chain loops", &good, [](std::string& f) { put32(f, fat_offset(f) + 4 * 1, 0); },
         open_failure + "a sector chain loops)"},
        {"sector chain leaves the file", &good, [](std::string& f) { put32(f, fat_offset(f), 0x00FFFFFF); },
         open_failure + "a sector chain leaves the file)"},
        {"directory beyond the file", &good, [](std::string& f) { put32(f, 0x30, 0x7FFFFFF0); },
         open_failure + "a sector chain leaves the file)"},
        {"stream longer than the file", &good, [](std::string& f) { put32(f, directory_offset(f) + 128 + 0x78, 0x7FFFFFF0); },
         open_failure + "a stream is longer than the file)"},
        {"sector table larger than the file", &good, [](std::string& f) { put32(f, 0x2C, 0x10000); },
         open_failure + "the sector table is larger than the file)"},
        {"directory loops", &good,
         [](std::string& f) {
             put32(f, directory_offset(f) + 0x4C, 2);            // the root's child: entry 2
             put32(f, directory_offset(f) + 2 * 128 + 0x44, 2);  // whose left sibling is itself
         },
         open_failure + "the directory loops)"},
        {"mini stream chain loops", &mini, [](std::string& f) { put32(f, sector_offset(get32(f, 0x3C)), 0); },
         open_failure + "a sector chain loops)"},
        {"cell record of length 0", &good, [](std::string& f) { put16(f, record_offset(f, 0x00FD) + 2, 0); },
         read_failure + "a cell record is broken)"},
        {"label record of length 0", &labels, [](std::string& f) { put16(f, record_offset(f, 0x0204) + 2, 0); },
         read_failure + "a cell record is broken)"},
        {"label record shorter than its text", &labels, [](std::string& f) { put16(f, record_offset(f, 0x0204) + 2, 9); },
         read_failure + "a cell record is broken)"},
        {"record longer than the stream", &good, [](std::string& f) { put16(f, record_offset(f, 0x00FC) + 2, 0xFFFF); },
         open_failure + "the workbook stream ends inside a record)"},
        {"shared string longer than its table", &good, [](std::string& f) { put16(f, record_offset(f, 0x00FC) + 12, 0xFFFF); },
         open_failure + "the shared strings are broken)"},
        {"sheet outside the stream", &good, [](std::string& f) { put32(f, record_offset(f, 0x0085) + 4, 0x00FFFFFF); },
         read_failure + "a sheet lies outside the workbook stream)"},
        {"cut before the sector table", &good, [](std::string& f) { f.resize(fat_offset(f)); },
         open_failure + "the sector table leaves the file)"},
    };
    TempFolder work;
    for (const auto& c : cases) {
        // Copies the original, so damage never builds up across cases that share an original.
        std::string bytes = *c.original;
        c.damage(bytes);
        // Every case reuses this path; write_bytes truncates it first.
        const auto path = work.file("damaged.xls");
        write_bytes(path, bytes);
        const auto result = read_weekly_grid(ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"});
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }
}

TEST(SheetReaderCorrupt, PackagesWithPartsCutShortFailCleanly) {
    Originals originals;
    TempFolder work;
    for (const auto& [extension, original] : originals.files) {
        // Checked by extension, so all three .xls entries are skipped.
        if (extension == "xls") continue;  // not a zip package
        for (const auto& name : member_names(original)) {
            const std::string data = member(original, name);
            // Cut each part at a handful of places, and garble a record-length byte.
            for (const std::size_t length : {std::size_t{0}, data.size() / 3, data.size() / 2, data.size() - 1}) {
                if (length >= data.size()) continue;
                expect_handled(work, extension, replace_member(original, name, data.substr(0, length)),
                               extension + " " + name + " cut to " + std::to_string(length));
            }
            // Only parts longer than 8 bytes are garbled, so indexes 3 and 4 exist.
            if (data.size() > 8) {
                std::string garbled = data;
                garbled[3] = static_cast<char>(0xFF);
                garbled[4] = static_cast<char>(0xFF);
                expect_handled(work, extension, replace_member(original, name, garbled), extension + " " + name + " garbled");
            }
        }
    }
}

TEST(SheetReaderCorrupt, HugeCellReferencesAndRepeatsAreRefusedNotAllocated) {
    Originals originals;
    TempFolder work;
    const std::string& xlsx = originals.files[0].second;
    // The second row and its cell lie one past the last row (1048576) and the last column (XFD) of
    // an Excel sheet; only the message prefix is checked.
    const std::string far_cell =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>12:00 AM</t></is></c></row>)"
        R"(<row r="1048577"><c r="XFE1048577"><v>1</v></c></row></sheetData></worksheet>)";
    const auto path = work.file("far.xlsx");
    write_bytes(path, replace_member(xlsx, "xl/worksheets/sheet1.xml", far_cell));
    ImportRequest request{path, "Excel weekly grid", 2026, 9, "KTVN"};
    const auto result = read_weekly_grid(request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("Could not read worksheet: ", 0), 0u) << result.error();

    const std::string& ods = originals.files[3].second;
    // 1048576 rows of 16384 repeated cells would be 2^34 cells, about 17 billion, if unfolded.
    const std::string repeated =
        R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
        R"(<office:body><office:spreadsheet><table:table table:name="Big">)"
        R"(<table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384" )"
        R"(office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>)"
        R"(</table:table></office:spreadsheet></office:body></office:document-content>)";
    const auto ods_path = work.file("big.ods");
    write_bytes(ods_path, replace_member(ods, "content.xml", repeated));
    // The same request is reused with only its path changed.
    request.path = ods_path;
    const auto big = read_weekly_grid(request);
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error(), "Could not read worksheet: the worksheet holds too many cells");
}

// Small packages that would unfold into far more memory (or stack) than the
// file's size: a value far right on a million repeated rows, one long text
// repeated across a row, and row groups or text spans nested without end.
TEST(SheetReaderCorrupt, SmallFilesThatUnfoldBeyondMemoryAreRefused) {
    Originals originals;
    TempFolder work;
    const std::string& ods = originals.files[3].second;
    // Wraps a table's rows in a full content.xml declaring the namespaces the rows use.
    const auto content = [](const std::string& table) {
        return R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
               R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
               R"(<office:body><office:spreadsheet><table:table table:name="Big">)" +
               table + "</table:table></office:spreadsheet></office:body></office:document-content>";
    };
    // A time label row, so the sheet starts like a schedule grid before its oversized part.
    const std::string label_row =
        R"(<table:table-row><table:table-cell office:value-type="string"><text:p>12:00 AM</text:p></table:table-cell></table:table-row>)";
    std::string nested_groups, nested_spans;
    // 100000 opening tags then as many closing ones: well-formed XML nested 100000 deep.
    for (int i = 0; i < 100000; ++i) nested_groups += "<table:table-row-group>";
    for (int i = 0; i < 100000; ++i) nested_groups += "</table:table-row-group>";
    // The same depth for text spans, with one character at the innermost level.
    for (int i = 0; i < 100000; ++i) nested_spans += "<text:span>";
    nested_spans += "x";
    for (int i = 0; i < 100000; ++i) nested_spans += "</text:span>";
    struct Case {
        const char* name;
        std::string table;
        const char* message;
    };
    // First case: 1 label row plus 1048575 repeated rows is 1048576 rows, and 16383 empty repeated
    // cells plus one value is 16384 columns, a used area of 2^34 cells with only one value set.
    // Second case: 300 copies of 1 MiB is 300 MiB of text.
    const Case cases[] = {
        {"value in the last column of a million rows",
         label_row + R"(<table:table-row table:number-rows-repeated="1048575"><table:table-cell table:number-columns-repeated="16383"/>)"
                     R"(<table:table-cell office:value-type="float" office:value="1"/></table:table-row>)",
         "Could not read worksheet: the worksheet's used area is too large"},
        {"one long text repeated across the row",
         R"(<table:table-row><table:table-cell table:number-columns-repeated="300" office:value-type="string"><text:p>)" +
             std::string(1024 * 1024, 'x') + "</text:p></table:table-cell></table:table-row>",
         "Could not read worksheet: the worksheet holds too much text"},
        {"row groups nested without end", nested_groups, "Could not read worksheet: the row groups are nested too deeply"},
        {"text spans nested without end",
         R"(<table:table-row><table:table-cell office:value-type="string"><text:p>)" + nested_spans +
             "</text:p></table:table-cell></table:table-row>",
         "Could not read worksheet: a text cell is nested too deeply or holds too much text"},
    };
    for (const auto& c : cases) {
        const auto path = work.file("bomb.ods");
        write_bytes(path, replace_member(ods, "content.xml", content(c.table)));
        const auto result = read_weekly_grid(ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"});
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }

    // A sheet part that inflates to more than any schedule sheet needs: refused
    // from its stated size before it is inflated or parsed.
    {
        // The loop stops at the first size of at least 129 MiB, in 16-byte steps; 130 MiB is
        // reserved so the appends never reallocate.
        std::string tiny_elements = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row>)";
        tiny_elements.reserve(130u * 1024 * 1024);
        while (tiny_elements.size() < 129u * 1024 * 1024) tiny_elements += "<c/><c/><c/><c/>";
        tiny_elements += "</row></sheetData></worksheet>";
        const auto path = work.file("inflated.xlsx");
        write_bytes(path, replace_member(originals.files[0].second, "xl/worksheets/sheet1.xml", tiny_elements));
        // Even so, the zipped package must stay under 2 MiB.
        EXPECT_LT(std::filesystem::file_size(path), 2u * 1024 * 1024);
        const auto result = read_weekly_grid(ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "Could not read worksheet: the part xl/worksheets/sheet1.xml is too large");
    }

    // The same in an .xlsx: a long shared string that every cell of the sheet refers to.
    const std::string& xlsx = originals.files[0].second;
    // 300 cells in row 1, all pointing at shared string 0.
    std::string many_refs =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)";
    for (int i = 0; i < 300; ++i) many_refs += R"(<c t="s"><v>0</v></c>)";
    many_refs += "</row></sheetData></worksheet>";
    // One 1 MiB shared string; resolved into all 300 cells it becomes 300 MiB of cell text, the
    // same total as the .ods repeated-text case.
    const std::string long_string =
        R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" +
        std::string(1024 * 1024, 'y') + "</t></si></sst>";
    // The parts are replaced one after the other, each call rewriting the whole package.
    std::string package = replace_member(xlsx, "xl/worksheets/sheet1.xml", many_refs);
    package = replace_member(package, "xl/sharedStrings.xml", long_string);
    const auto path = work.file("bomb.xlsx");
    write_bytes(path, package);
    const auto result = read_weekly_grid(ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not read worksheet: the worksheet holds too much text");
}

// A cell's text is bounded once it is UTF-8, in every way a cell can come by
// it, and so is the text of the whole sheet: bytes that are no UTF-8 count as
// the three bytes of the replacement character each becomes.
TEST(SheetReaderCorrupt, CellAndSheetTextAreBoundedOnceMadeUtf8) {
    Originals originals;
    TempFolder work;
    // Each 0xFF byte is no UTF-8 and becomes U+FFFD, three bytes, so 700 KiB grows to 2100 KiB,
    // over the 2048 KiB cell limit, though the raw bytes are well under it.
    const std::string ff_700k(700 * 1024, '\xFF');  // 2.1 MiB as UTF-8
    // One byte over 2 MiB of ASCII, which keeps its size as UTF-8.
    const std::string x_over = std::string(2 * 1024 * 1024 + 1, 'x');
    const std::string& xlsx = originals.files[0].second;
    // Cell A1 is a time label; the cells under test follow it in row 1.
    const auto xlsx_row = [](const std::string& cells) {
        return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
               R"(<row r="1"><c r="A1" t="inlineStr"><is><t>12:00 AM</t></is></c>)" + cells + "</row></sheetData></worksheet>";
    };
    // The notes row holds the cells under test; a row with a time and a show follows it.
    const auto ods_rows = [](const std::string& notes) {
        return "<table:table-row>" + testing::ods_text_cell("Notes") + notes + "</table:table-row><table:table-row>" +
               testing::ods_text_cell("12:00 AM") + testing::ods_text_cell("News") + "</table:table-row>";
    };
    const char* cell_too_long = "Could not read worksheet: a cell holds more than 2 MiB of text";
    // The .ods cases over 2 MiB as written expect this message, while the .ods case of 700 KiB raw
    // bytes passes it and expects the cell message once converted.
    const char* paragraph_too_long = "Could not read worksheet: a text cell is nested too deeply or holds too much text";
    struct Case {
        const char* name;
        const char* extension;
        std::string bytes_or_rows;  // the .xlsx package, or the rows of an .ods table
        const char* failure;        // none: it imports
    } cases[] = {
        {"inline text over 2 MiB", "xlsx",
         replace_member(xlsx, "xl/worksheets/sheet1.xml", xlsx_row(R"(<c r="B1" t="inlineStr"><is><t>)" + x_over + "</t></is></c>")),
         cell_too_long},
        {"inline text of bytes that are no UTF-8", "xlsx",
         replace_member(xlsx, "xl/worksheets/sheet1.xml", xlsx_row(R"(<c r="B1" t="inlineStr"><is><t>)" + ff_700k + "</t></is></c>")),
         cell_too_long},
        {"shared string of bytes that are no UTF-8", "xlsx",
         replace_member(replace_member(xlsx, "xl/worksheets/sheet1.xml", xlsx_row(R"(<c r="B1" t="s"><v>0</v></c>)")),
                        "xl/sharedStrings.xml",
                        R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" +
                            ff_700k + "</t></si></sst>"),
         cell_too_long},
        {"paragraph over 2 MiB", "ods", ods_rows(testing::ods_text_cell(x_over)), paragraph_too_long},
        {"string value over 2 MiB", "ods",
         ods_rows(R"(<table:table-cell office:value-type="string" office:string-value=")" + x_over + R"("/>)"),
         paragraph_too_long},
        {"paragraph of bytes that are no UTF-8", "ods", ods_rows(testing::ods_text_cell(ff_700k)), cell_too_long},
        // 40 cells of 600 KiB each: 24 MiB as written, 72 MiB once made UTF-8.
        {"sheet of bytes that are no UTF-8", "ods", ods_rows(testing::ods_text_cell(std::string(600 * 1024, '\xFF'), 40)),
         "Could not read worksheet: the worksheet holds too much text"},
        {"the same sheet in plain text", "ods", ods_rows(testing::ods_text_cell(std::string(600 * 1024, 'x'), 40)),
         nullptr},
    };
    for (const auto& c : cases) {
        const auto path = work.file(std::string("bounded.") + c.extension);
        // .ods cases hold only table rows and are packaged by write_test_ods; .xlsx cases already
        // hold a whole package.
        if (std::string(c.extension) == "ods") testing::write_test_ods(path, "Week", c.bytes_or_rows);
        else write_bytes(path, c.bytes_or_rows);
        const auto result = read_weekly_grid(ImportRequest{path, "Excel weekly grid", 2026, 9, "KTVN"});
        // With no expected failure the import must succeed, and its error is printed if it does
        // not.
        if (c.failure == nullptr) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error(), c.failure) << c.name;
        }
    }
}

}  // namespace
}  // namespace tolvane
