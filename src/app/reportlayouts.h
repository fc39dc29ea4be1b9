#pragma once

namespace kadrix {

// Registers every printable layout of the program with ReportRegistry, so that each can be
// printed by its class name. Safe to call more than once. A new layout adds one line here.
void registerReportLayouts();

} // namespace kadrix
