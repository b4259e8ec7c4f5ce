// The busy indicator: while a handler waits for the line, a panel over the bottom of
// the window shows what is being done ("Чтение 12 из 56") and "Отмена", the window gets
// a wait cursor, and user input to it is held back (Escape cancels).
#pragma once

// Makes the panel the view of every wait of the program (link/sequence.h). Once is
// enough; calling it again puts the panel back if another view took its place.
void install_busy_panel();
