// The routine that tests a face's flags facet for a flag word, given its entry at start-up.
#pragma once

namespace xol::view {

void install_face_flag_routines();

}
