#!/bin/sh
# A closed room of six inward squares with two boxes and a sphere, all
# "nrgshaded", lit by one point light, 320 x 240: the radiosity stage at a
# given patch size (about 500, 1000, 2000 and 4000 patches after merging
# at 31.5, 21, 13.8 and 9.4; bench/radiosity_steps.py times the steps).
size=${1:-10}
cat <<SCN
camera picture, 320, 240, 300, (100, -100, 5), <0, 0, 0>;
outputto "radiosity_bench.bmp";
energetic 10;
texture white, color, (0.8, 0.8, 0.8);
texture red, color, (0.85, 0.2, 0.15);
texture green, color, (0.2, 0.8, 0.25);
surface w, nrgshaded, white, $size;
surface r, nrgshaded, red, $size;
surface g, nrgshaded, green, $size;
blend solid, total;
shape floor, square, (0, 0, 0), (0, 0, 200), (200, 0, 0);
shape ceiling, square, (0, -200, 0), (200, 0, 0), (0, 0, 200);
shape left, square, (0, -200, 0), (0, 0, 200), (0, 200, 0);
shape right, square, (200, -200, 0), (0, 200, 0), (0, 0, 200);
shape back, square, (0, -200, 200), (200, 0, 0), (0, 200, 0);
shape front, square, (0, -200, 0), (0, 200, 0), (200, 0, 0);
shape crate, box, (135, -35, 130), <30, 0, 0>, 60, 70, 60;
shape crate2, box, (50, -25, 150), <-20, 0, 0>, 40, 50, 40;
shape ball, sphere, (70, -30, 70), 30;
object floor, w, solid;
object ceiling, w, solid;
object left, r, solid;
object right, g, solid;
object back, w, solid;
object front, w, solid;
object crate, w, solid;
object crate2, w, solid;
object ball, w, solid;
light point, (100, -170, 90), (0.5, 0.48, 0.45);
SCN
