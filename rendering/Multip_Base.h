// The drawing layer: a preview window and a keyboard hook. The back end
// compiled in (Multip_Null) draws nothing and always answers the key 'w',
// which makes the renderer a pure batch program while every place that
// plots, polls or waits stays fixed.
#ifndef PELLAR_RENDERING_MULTIP_BASE_H
#define PELLAR_RENDERING_MULTIP_BASE_H

enum ViewMode { vm0, vm1, vm2, vm3, vm4, vm5 };

// Back end.
int MultKeys();
int MultViewMode(ViewMode m);
void MultWaitVBL();
void MultColor(int c);
void MultPlot(int x, int y);
void MultMove(int x, int y);
void MultDraw(int x, int y);
void MultLine(int x0, int y0, int x1, int y1);
void MultCls();
void MultCopyPixels(char *pixels, int x, int y, int w, int h);
void MultSetPalette();

extern unsigned char MultPalette[256][4];

// Base layer.
extern int _width, _height, _clip_width, _clip_height, _multip_cx, _multip_cy;

void MultPlot(int x, int y, int colour);
void MultMoveClip(int x, int y);
void MultDrawClip(int x, int y);
void MultLineClip(int x0, int y0, int x1, int y1);
void MultPlotClip(int x, int y);
// Clips the line in place to the window; false when nothing of it is visible.
bool _multip_clip(int &x0, int &y0, int &x1, int &y1);

#endif
