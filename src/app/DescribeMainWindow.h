// The main window as data: its object record and the records of its eight controls, every place,
// size, text, style, font, colour and tab index of the window. The toolkit turns them into the
// window (CreateObjectWindow); nothing else holds a layout value.
#pragma once

#include "toolkit/Toolkit.h"

// Fills the main window's record and builds its controls' records, linked in creation order.
void DescribeMainWindow(ObjectRecord* window);
