// The named PSIP table sets: classification of every switch combination and applying a set.

#include <gtest/gtest.h>

#include <string>

#include "pages/setup/psip_profiles.h"

namespace tolvane {
namespace {

// Starts from the defaults and changes only the five switches, so every other field keeps its
// default value.
PsipSettings with_switches(bool stt, bool mgt, bool tvct, bool eit, bool ett) {
    PsipSettings s = default_psip_settings();
    s.send_stt = stt;
    s.send_mgt = mgt;
    s.send_tvct = tvct;
    s.send_eit = eit;
    s.ett_enabled = ett;
    return s;
}

TEST(PsipProfiles, EveryOneOfThe32SwitchSets) {
    int named = 0;
    for (int bits = 0; bits < 32; ++bits) {
        // Each of the counter's five low bits sets one switch, so 0 to 31 covers every combination
        // exactly once.
        const bool stt = bits & 1, mgt = bits & 2, tvct = bits & 4, eit = bits & 8, ett = bits & 16;
        PsipProfile want = PsipProfile::Custom;
        // Guide injection sends MGT, EIT and ETT without STT or TVCT; channel identity sends STT,
        // MGT and TVCT only; full control sends all five.
        if (!stt && mgt && !tvct && eit && ett) want = PsipProfile::GuideInjection;
        if (stt && mgt && tvct && !eit && !ett) want = PsipProfile::ChannelIdentity;
        if (stt && mgt && tvct && eit && ett) want = PsipProfile::FullPsipControl;
        if (want != PsipProfile::Custom) ++named;
        EXPECT_EQ(classify_psip_profile(with_switches(stt, mgt, tvct, eit, ett)), want) << "switch set " << bits;
    }
    // Exactly three of the 32 combinations have a name; every other combination is Custom.
    EXPECT_EQ(named, 3);
}

TEST(PsipProfiles, ShownTextsAndTheDefault) {
    EXPECT_EQ(psip_profile_text(PsipProfile::GuideInjection), "GUIDE INJECTION");
    EXPECT_EQ(psip_profile_text(PsipProfile::ChannelIdentity), "CHANNEL IDENTITY");
    EXPECT_EQ(psip_profile_text(PsipProfile::FullPsipControl), "FULL PSIP CONTROL");
    EXPECT_EQ(psip_profile_text(PsipProfile::Custom), "CUSTOM");
    EXPECT_EQ(classify_psip_profile(default_psip_settings()), PsipProfile::GuideInjection);
}

TEST(PsipProfiles, ApplyingChangesOnlyTheFiveSwitches) {
    for (const PsipProfile profile :
         {PsipProfile::GuideInjection, PsipProfile::ChannelIdentity, PsipProfile::FullPsipControl}) {
        for (int bits = 0; bits < 32; ++bits) {
            PsipSettings s = with_switches(bits & 1, bits & 2, bits & 4, bits & 8, bits & 16);
            // These fields outside the switches are set before the apply and must come through it
            // unchanged.
            s.tsid = 0x0ABC;
            s.stt_interval_ms = 750;
            s.eit_start_pid = 0x1C00;
            s.eit_count = 9;
            s.ett_start_pid = 0x1E40;
            apply_psip_profile(s, profile);
            // Whatever the starting switches, applying a named profile classifies back as that
            // profile.
            EXPECT_EQ(classify_psip_profile(s), profile);
            EXPECT_EQ(s.tsid, 0x0ABC);
            EXPECT_EQ(s.stt_interval_ms, 750u);
            EXPECT_EQ(s.eit_start_pid, 0x1C00);
            EXPECT_EQ(s.eit_count, 9);
            EXPECT_EQ(s.ett_start_pid, 0x1E40);
        }
    }
    PsipSettings custom = with_switches(true, false, false, false, false);
    // Applying Custom leaves every switch as it was.
    apply_psip_profile(custom, PsipProfile::Custom);
    EXPECT_EQ(custom, with_switches(true, false, false, false, false));
}

}  // namespace
}  // namespace tolvane
