// The preview of the picture being rendered and the waits for a key.
#ifndef PELLAR_RENDERING_PREVIEW_H
#define PELLAR_RENDERING_PREVIEW_H

class preview {
public:
    preview() : scale(0) {}
    void open();
    void close();
    // Whole-number shrink factor that fits a w x h picture into 640 x 480.
    void set(int w, int h);
    int scale;
};

extern preview pre;

// Plots pixel (x, y) of the picture into the preview, scaled to fit it.
void previewplot(int x, int y);

// Waits until the keyboard hook answers 'w' or 'u'.
void key();
// The same for at most 50 polls.
void keysec();

#endif
