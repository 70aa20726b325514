// The script side of text scroll panes: the global table "TextScrollPane"
// with its constructor, and the methods of the panes it makes.
#pragma once

void InitTextScrollPaneLua();
