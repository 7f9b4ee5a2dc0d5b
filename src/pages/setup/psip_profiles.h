#pragma once
// The named table sets of a route's PSIP settings: which of STT, MGT, TVCT, EIT and ETT it
// sends. Only those five switches take part; every other PSIP field is left alone.

#include <cstdint>
#include <string_view>

#include "config/output_route.h"

namespace tolvane {

enum class PsipProfile : std::uint8_t {
    GuideInjection,   // MGT, EIT, ETT
    ChannelIdentity,  // STT, MGT, TVCT
    FullPsipControl,  // all five
    Custom,           // any other combination
};

// "GUIDE INJECTION", "CHANNEL IDENTITY", "FULL PSIP CONTROL", "CUSTOM".
std::string_view psip_profile_text(PsipProfile profile);

// The profile the five switches form.
PsipProfile classify_psip_profile(const PsipSettings& settings);

// Sets the five switches to the named set; changes no other field. Custom changes nothing.
void apply_psip_profile(PsipSettings& settings, PsipProfile profile);

}  // namespace tolvane
