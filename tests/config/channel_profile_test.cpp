/*
 * Tests the channel profile's JSON binding, read through json::read_text with read_channel_profile
 * and written through json::Writer, plus channel_identity_key, channel_display_name and
 * copy_channel_profile. Reading fills defaults for absent optional keys, while writing emits every
 * key in a fixed order, so a required-only input expands to a full record. Failure cases pin the
 * exact message and column.
 */
#include <gtest/gtest.h>

#include "config/channel_profile.h"
#include "config/json_reader.h"
#include "config/json_writer.h"

namespace tolvane {
namespace {

// Parses the whole text as one ChannelProfile; the Result holds either the profile or the error
// message.
Result<ChannelProfile> read_profile(std::string_view text) {
    return json::read_text<ChannelProfile>(text, read_channel_profile);
}

std::string write_profile(const ChannelProfile& p) {
    json::Writer w;
    write_channel_profile(w, p);
    return w.take();
}

// Holds only the keys the reader requires; the tests below add or remove keys by editing this
// text.
const char* kRequiredOnly =
    R"({"name": "Guide 1", "major": 7, "minor": 1, "program_number": 1, "pmt_pid": 48,)"
    R"( "pcr_pid": 49, "source_id": 1, "schedule_sheet": "", "enabled": true})";

TEST(ChannelProfileJson, RequiredKeysOnlyReadWithDefaultsAndWriteAllKeys) {
    const Result<ChannelProfile> r = read_profile(kRequiredOnly);
    ASSERT_TRUE(r.ok()) << r.error();
    // An absent rf_channel stays empty, and the writer emits it as null.
    EXPECT_FALSE(r->rf_channel.has_value());
    EXPECT_EQ(r->station_timezone, "America/Chicago");
    EXPECT_EQ(r->broadcast_standard, "ATSC 1.0");
    EXPECT_EQ(r->service_type, 2);
    EXPECT_EQ(r->video_stream_type, 2);
    EXPECT_EQ(r->audio_stream_type, 0x81);
    const std::string expected =
        "{\n"
        "  \"output_group\": \"\",\n"
        "  \"name\": \"Guide 1\",\n"
        "  \"broadcast_name\": \"\",\n"
        "  \"service_provider\": \"\",\n"
        "  \"facility_id\": \"\",\n"
        "  \"rf_channel\": null,\n"
        "  \"licensed_city\": \"\",\n"
        "  \"licensed_state\": \"\",\n"
        "  \"fcc_frequency\": \"\",\n"
        "  \"fcc_service\": \"\",\n"
        "  \"fcc_facility_type\": \"\",\n"
        "  \"fcc_licensee\": \"\",\n"
        "  \"dma\": \"\",\n"
        "  \"network_affiliation\": \"\",\n"
        "  \"station_timezone\": \"America/Chicago\",\n"
        "  \"broadcast_standard\": \"ATSC 1.0\",\n"
        "  \"service_type\": 2,\n"
        "  \"major\": 7,\n"
        "  \"minor\": 1,\n"
        "  \"program_number\": 1,\n"
        "  \"pmt_pid\": 48,\n"
        "  \"pcr_pid\": 49,\n"
        "  \"video_pid\": 0,\n"
        "  \"audio_pid\": 0,\n"
        "  \"video_stream_type\": 2,\n"
        "  \"audio_stream_type\": 129,\n"
        "  \"source_id\": 1,\n"
        "  \"schedule_sheet\": \"\",\n"
        "  \"enabled\": true\n"
        "}";
    // The stream type given as 0x81 is written in decimal as 129.
    EXPECT_EQ(write_profile(*r), expected);
}

TEST(ChannelProfileJson, PresentValuesAreKeptAsGiven) {
    std::string text = kRequiredOnly;
    // Inserting at index 1 puts the new keys right after the opening brace; major would then
    // appear twice, so the original `"major": 7, ` (12 characters) is erased to avoid a
    // duplicate-field error.
    text.insert(1, R"("station_timezone": "", "rf_channel": 65535, "major": 300, )");
    text.erase(text.find(R"("major": 7, )"), 12);
    const Result<ChannelProfile> r = read_profile(text);
    ASSERT_TRUE(r.ok()) << r.error();
    // Present values win over defaults even when empty, and 65535, the largest u16, is accepted.
    EXPECT_EQ(r->station_timezone, "");
    EXPECT_EQ(r->rf_channel, std::optional<std::uint16_t>(65535));
    EXPECT_EQ(r->major, 300);
    const Result<ChannelProfile> null_rf = read_profile(std::string(kRequiredOnly).insert(1, R"("rf_channel": null, )"));
    ASSERT_TRUE(null_rf.ok());
    EXPECT_FALSE(null_rf->rf_channel.has_value());
    // Writing the profile and reading it back gives an equal profile.
    const Result<ChannelProfile> back = read_profile(write_profile(*r));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, *r);
}

TEST(ChannelProfileJson, ReadFailures) {
    // An out-of-range or negative integer is an invalid value and a quoted number is an invalid
    // type, not converted; each column is where the offending value or the object ended.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"rf_channel": 70000})", "invalid value: integer `70000`, expected u16 at line 1 column 20"},
        {R"({"rf_channel": -1})", "invalid value: integer `-1`, expected u16 at line 1 column 17"},
        {R"({"rf_channel": "27"})", "invalid type: string \"27\", expected u16 at line 1 column 19"},
        {R"({"service_type": 256})", "invalid value: integer `256`, expected u8 at line 1 column 20"},
        {R"({"enabled": true, "source_id": 1})", "missing field `name` at line 1 column 33"},
        {R"({"name": "x", "schedule_sheet": ""})", "missing field `major` at line 1 column 35"},
        {R"(["", "Guide 1", ""])", "invalid length 17, expected struct ChannelProfile with 29 elements at line 1 column 19"},
        {R"("Guide 1")", "invalid type: string \"Guide 1\", expected struct ChannelProfile at line 1 column 9"},
    };
    for (const Case& c : cases) {
        const Result<ChannelProfile> r = read_profile(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// The key takes the trimmed output_group if nonblank, else "fcc:" plus the trimmed facility_id,
// else "station:" plus the trimmed name; trimming removes Unicode white space such as U+3000 and
// U+00A0, and an all-blank name still gives "station:".
TEST(ChannelProfile, IdentityKeyAndDisplayNameTrimUnicodeWhiteSpace) {
    struct Case {
        const char* output_group;
        const char* facility_id;
        const char* name;
        const char* key;
    } cases[] = {
        {"  KXYZ  ", "", "x", "KXYZ"},
        {"\xE3\x80\x80KXYZ\xC2\xA0", "", "x", "KXYZ"},  // U+3000 and U+00A0
        {"   ", " 12345 ", "x", "fcc:12345"},
        {"\t", "\xC2\xA0", " Guide 1 ", "station:Guide 1"},
        {"", "", "  ", "station:"},
    };
    for (const Case& c : cases) {
        ChannelProfile p;
        p.output_group = c.output_group;
        p.facility_id = c.facility_id;
        p.name = c.name;
        EXPECT_EQ(channel_identity_key(p), c.key) << c.output_group << "|" << c.facility_id << "|" << c.name;
    }
    ChannelProfile p;
    p.name = " Guide 1 ";
    p.broadcast_name = " WXYZ-DT ";
    // The display name is the trimmed broadcast_name when it holds any non-space text; otherwise
    // the name is returned untrimmed, as the em-space case shows.
    EXPECT_EQ(channel_display_name(p), "WXYZ-DT");
    p.broadcast_name = "\xE2\x80\x83";  // em space only
    EXPECT_EQ(channel_display_name(p), " Guide 1 ");
}

TEST(ChannelProfile, CopyIsIndependentAndNothingGivesNothing) {
    // A null pointer gives an empty optional rather than a default profile.
    EXPECT_FALSE(copy_channel_profile(nullptr).has_value());
    auto p = std::make_unique<ChannelProfile>();
    p->name = "Guide 1";
    const std::optional<ChannelProfile> copy = copy_channel_profile(p.get());
    // Changing and then freeing the source after copying leaves the copy unchanged.
    p->name = "changed";
    p.reset();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->name, "Guide 1");
}

}  // namespace
}  // namespace tolvane
