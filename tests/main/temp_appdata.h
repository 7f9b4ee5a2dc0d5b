#pragma once
// Points APPDATA at a fresh temporary folder for one test, and back afterwards.

#include "support/scoped_env_folder.h"

namespace tolvane {

class TempAppData : public testing::ScopedEnvFolder {
public:
    TempAppData() : ScopedEnvFolder("APPDATA", "tolvane-shell-") {}
};

}  // namespace tolvane
