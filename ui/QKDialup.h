// CQKDialup - the engine's dial-up seam over the QKDial library's exports.
//
// MakeProgramDialup gives the program's seam: the library's calls when the
// program was built with QKDial, otherwise a seam that reports the network
// as always up (nothing is dialled).
#pragma once

#include <memory>

#include "engine/Dialup.h"

namespace lorrow::ui {

std::unique_ptr<CDialup> MakeProgramDialup();

}  // namespace lorrow::ui
