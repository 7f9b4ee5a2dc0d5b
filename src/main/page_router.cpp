/*
 * Maps the state's current page to the function that draws that page, one page per call.
 */
#include "main/page_router.h"

#include "state/app_state.h"
#include "pages/lab/atsc3_lab_page.h"
#include "pages/operations/go_live_page.h"
#include "pages/operations/home_page.h"
#include "pages/operations/schedule_builder_page.h"
#include "pages/operations/settings_page.h"
#include "pages/setup/guided_setup_page.h"
#include "pages/setup/manage_subchannels_page.h"

namespace tolvane {

void draw_current_page(AppState& state) {
    const Page page = state.current_page;
    switch (page) {
        case Page::Home: home_page(state); break;
        // The schedule builder and a single channel's schedule share one page function; a value
        // with no case draws nothing.
        case Page::ScheduleBuilder:
        case Page::ChannelSchedule: schedule_builder_page(state); break;
        case Page::Subchannels: manage_subchannels_page(state); break;
        case Page::GoLive: go_live_page(state); break;
        case Page::Settings: settings_page(state); break;
        case Page::GuidedSetup: guided_setup_page(state); break;
        case Page::Atsc3Lab: atsc3_lab_page(state); break;
    }
}

}  // namespace tolvane
