#pragma once

// What the readers are handed by start-up: the settings store and the picture loader, made once
// for the process and outliving every reader. UI worker only.

#include "app/settings_store.h"
#include "pages/browse/picture_loader.h"
#include "pages/reader/data/reader_session.h"
#include "toolkit/frame_scheduler.h"

namespace quenlo::pages::reader {

struct ReaderServices {
    app::SettingsStore* settings = nullptr;     // null: the novel reader keeps its defaults
    browse::PictureLoader* pictures = nullptr;  // null: comic pages stay loading
    toolkit::FrameScheduler* frames = nullptr;  // null: the shared scheduler
    bool keysEnabled = true;                    // arrow keys scroll: Windows, macOS and Linux
    int topInset = 0;                           // height of a system status bar over the page
    ReaderSession::Options session{};
};

}  // namespace quenlo::pages::reader
