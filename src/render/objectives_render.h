#pragma once
// The game mode's objects standing in the world: the intels and bases of capture the flag, the
// territories of territorial control, each in its team's colour. Main thread, GL context current.

// Draws them at their positions in gamestate; model_matrix is left as it was.
void objectives_render(void);
