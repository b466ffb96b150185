// The back end that draws nothing and whose keyboard always answers 'w'.
#include "rendering/Multip_Base.h"

unsigned char MultPalette[256][4];

int MultKeys() { return 'w'; }
int MultViewMode(ViewMode) { return 0; }
void MultWaitVBL() {}
void MultColor(int) {}
void MultPlot(int, int) {}
void MultMove(int, int) {}
void MultDraw(int, int) {}
void MultLine(int, int, int, int) {}
void MultCls() {}
void MultCopyPixels(char *, int, int, int, int) {}
void MultSetPalette() {}
