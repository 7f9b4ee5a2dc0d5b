/*
 * Converts between a route's five PSIP table switches and the named profiles.
 * classify_psip_profile reads the switches, apply_psip_profile writes them, and psip_profile_text
 * gives each profile's display name.
 */
#include "pages/setup/psip_profiles.h"

namespace tolvane {

// Custom breaks out to the shared return, so it and any value outside the named cases read
// "CUSTOM".
std::string_view psip_profile_text(PsipProfile profile) {
    switch (profile) {
        case PsipProfile::GuideInjection: return "GUIDE INJECTION";
        case PsipProfile::ChannelIdentity: return "CHANNEL IDENTITY";
        case PsipProfile::FullPsipControl: return "FULL PSIP CONTROL";
        case PsipProfile::Custom: break;
    }
    return "CUSTOM";
}

// STT is checked first. Without it, only Guide Injection fits: MGT, EIT and ETT on, TVCT off. With
// it, MGT and TVCT must be on, and EIT and ETT must agree: both off is Channel Identity, both on
// is Full PSIP Control. STT, MGT, TVCT and EIT on with ETT off gives Custom.
PsipProfile classify_psip_profile(const PsipSettings& s) {
    if (!s.send_stt) {
        return s.send_mgt && s.send_eit && s.ett_enabled && !s.send_tvct ? PsipProfile::GuideInjection
                                                                          : PsipProfile::Custom;
    }
    if (!s.send_mgt || !s.send_tvct) return PsipProfile::Custom;
    if (!s.send_eit && !s.ett_enabled) return PsipProfile::ChannelIdentity;
    if (s.send_eit && s.ett_enabled) return PsipProfile::FullPsipControl;
    return PsipProfile::Custom;
}

// For each named profile, classify_psip_profile returns that same profile right after this call.
void apply_psip_profile(PsipSettings& s, PsipProfile profile) {
    switch (profile) {
        case PsipProfile::GuideInjection:
            s.send_stt = false, s.send_mgt = true, s.send_tvct = false, s.send_eit = true, s.ett_enabled = true;
            break;
        case PsipProfile::ChannelIdentity:
            s.send_stt = true, s.send_mgt = true, s.send_tvct = true, s.send_eit = false, s.ett_enabled = false;
            break;
        case PsipProfile::FullPsipControl:
            s.send_stt = true, s.send_mgt = true, s.send_tvct = true, s.send_eit = true, s.ett_enabled = true;
            break;
        case PsipProfile::Custom: break;
    }
}

}  // namespace tolvane
