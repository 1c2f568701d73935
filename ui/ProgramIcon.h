// ProgramIcon - the program's icon, built into the program.
#pragma once

#include <QIcon>

namespace lorrow::ui {

QIcon ProgramIcon();

}  // namespace lorrow::ui
