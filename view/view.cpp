// The GUI's start-up and its routines.

#include "view/view.h"

#include "datatypes/logic.h"
#include "interpreter/routines.h"
#include "runtime/stack.h"
#include "view/event.h"
#include "view/face_flags.h"
#include "view/platform_routines.h"
#include "view/terminal/backend.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/face_access.h"
#include "view/terminal/face_words.h"
#include "view/terminal/renderer.h"
#include "view/terminal/terminal_io.h"

namespace xol::view {

namespace {

// The terminal cannot post an event to itself: send-event answers false.
void send_event_os()
{
    stack::set_only_result(logic::make(false));
}

}

void init()
{
    event::init();
    tui::make_names();
    tui::make_face_words();
    draw::make_words();
    tui::use_platform_io();
    tui::init();
    tui::init_renderer();
    routines::install("send-event-os", send_event_os);
    install_platform_routines();
    install_face_flag_routines();
}

}
