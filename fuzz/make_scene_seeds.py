#!/usr/bin/env python3
"""Writes the hand-made seeds of the scene harness into corpus/scene/: one
small scene per surface, light, shape, texture, mapping, blend, background,
camera, antialiasing mode, pixel order, output format and setting, each
rendered at a few pixels so that the render side of every kind is reached.
The pictures named here are the ones the harness offers (a24.bmp, p8.bmp,
flat.hdr, rle.hdr). Run from anywhere: fuzz/make_scene_seeds.py"""
import os

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "scene")
os.makedirs(out, exist_ok=True)

BASE = """camera picture, 4, 3, 4, (0, 0, -10), <>;
light point, (-5, -5, -10), (1, 1, 1);
bitmap pic24, "a24.bmp";
bitmap pic8, "p8.bmp";
floatmap flat, "flat.hdr";
floatmap rle, "rle.hdr";
mapping mr, rect, (0.5, 0, 0), (0, 0.5, 0), (0, 0, 1);
texture t, color, (0.8, 0.5, 0.3);
texture tb, bitmap, mr, pic24;
surface base, shaded, t;
surface m, metalic;
surface g, glass, 1.5;
blend b, total;
shape floor, wall, (0, 2, 0), (0, -1, 0);
shape ball, sphere, (0, 0, 0), 1.5;
object floor, base, b;
"""

def scene(name, body, surf=None, extra=""):
    text = BASE + body
    if surf:
        text += "object ball, %s, b;\n" % surf
    text += extra
    with open(os.path.join(out, name + ".scn"), "w") as f:
        f.write(text)

surfaces = {
    "multi": "t, 0.5, 0.2, 1.3, (1, 1, 1), 0.1, 20, 0.2",
    "metalic": "",
    "shaded": "t",
    "default": "",
    "shadereflect": "t, 0.5, 10, 0.5",
    "zerotransmulti": "t, 0.4, 0.2, 1.5, 0.2, 10, 0.2",
    "zeroglassmulti": "t, 0.4, 0.2, (1, 1, 1), 0.2, 10, 0.2",
    "zerotransglass": "t, 0.4, 0.2, 0.2, 10, 0.2",
    "shademetrefl": "t, 0.5, 0.3, 10, 0.2",
    "energetic": "t, t, 10",
    "smoothenergetic": "t, t, 10",
    "shenergetic": "t, t, 10",
    "shsmoothenergetic": "t, t, 10",
    "sdenergetic": "t, t, 10",
    "sdsmoothenergetic": "t, t, 10",
    "shsdenergetic": "t, t, 10",
    "shsdsmoothenergetic": "t, t, 10",
    "hybrid2": "base, 0.5, m, 0.5",
    "hybrid3": "base, 0.3, m, 0.3, g, 0.4",
    "hybrid4": "base, 0.25, m, 0.25, g, 0.25, base, 0.5",
    "reflect": "20",
    "black": "",
    "hybridrgb": "base, m, g, tb",
    "transparent": "(10, 10, 10)",
    "glasstransparent2": "1.5, (10, 20, 30)",
    "colored": "tb",
    "glass2": "1.5",
    "stransparent": "tb",
    "filtermetalic": "tb",
    "sglasstransparent2": "1.5, tb",
    "glass": "1.5",
    "sglasstransparent": "1.5, tb",
    "in": "g",
    "out": "g",
    "shademap": "t, pic24, 1",
    "reflectmap": "t, flat, 1",
    "envmap": "<>, pic24",
    "blurmetalic": "0.2, 3",
    "blur": "m, 0.2, 2",
    "filter": "m, tb",
    "dside": "base",
    "stat": "t",
    "color": "tb",
    "statreflect": "0.3, 4",
    "dispglass": "1.3, 0.4, 3",
    "statcoslight": "t",
    "qstat": "t",
    "qstatreflect": "0.3, 4",
    "pmcshaded": "t",
    "glasstransparent": "1.5, (10, 10, 10)",
    "pmdirect2": "t",
    "cshaded": "t",
    "gradcachetest": "",
    "nrgshaded2": "t, 10",
    "nrgcshaded2": "t, 10",
    "pmshaded": "t",
    "gstat": "t",
    "nrgshaded": "t, 10",
    "nrgcshaded": "t, 10",
    "light": "tb",
    "pmdirect": "t",
    "astat": "t, 2, 6, 0.01",
    "fresnel": "m, 0.1, 0.9, 5",
}
for kind, args in surfaces.items():
    sep = ", " + args if args else ""
    scene("surface-" + kind, "statavg 4;\nsurface s, %s%s;\n" % (kind, sep), "s")

lights = {
    "point": "(-3, -4, -6), (1, 1, 1)",
    "sharpspot": "(0, -5, -5), (0, 1, 1), (1, 1, 1), 0.5",
    "softspot": "(0, -5, -5), (0, 1, 1), (1, 1, 1), 0.3, 0.6",
    "projector1": "(0, -5, -5), <0, 45, 0>, pic24",
    "projector21": "(0, -5, -5), <0, 45, 0>, pic8",
    "projector21col": "(0, -5, -5), <0, 45, 0>, pic24, (1, 0.5, 0.5)",
    "projector22": "(0, -5, -5), <0, 45, 0>, pic24, pic8",
    "ambient": "(0.2, 0.2, 0.2)",
    "parallel": "(0, 1, 1), (1, 1, 1)",
    "pointball": "(0, -5, -5), (1, 1, 1), <>, 3, 2, 1",
    "pointwall": "(0, -5, -5), (1, 1, 1), <>, 2, 2, 1, 1",
    "smapoint": "sm, (1, 1, 1)",
    "name": "ld",
    "dirpoint": "(0, -5, -5), (0, 1, 1), (1, 1, 1)",
    "fadepoint": "(0, -5, -5), (1, 1, 1)",
    "fade": "ld",
}
for kind, args in lights.items():
    pre = ""
    if kind in ("name", "fade"):
        pre = "lightdefine ld, point, (2, -5, -5), (1, 0.5, 0.5);\n"
    if kind == "smapoint":
        pre = "shadowmap sm, (0, -5, -5), 8, 8;\n"
    scene("light-" + kind, pre + "light %s, %s;\n" % (kind, args), "base")
scene("light-spot", "spot (0, -5, -5), <0, 45, 0>, 0.4, (1, 1, 1), 0.01, 20;\n", "base")
scene("light-lightspot", "lightspot (0, -5, -5), <0, 45, 0>, 0.4, (1, 1, 1), 0.01, 20;\n", "base")
scene("light-softlightspot", "softlightspot (0, -5, -5), <0, 45, 0>, 0.3, 0.5, (1, 1, 1), 0.01, 20;\n", "base")
scene("light-lightdefine-only", "lightdefine ld, ambient, (1, 1, 1);\n", "base")

backgrounds = {
    "color": "(0.2, 0.3, 0.5)",
    "sky": "(0.6, 0.7, 0.8), (0.1, 0.2, 0.7), (0.2, 0.15, 0.1), (0, -1, 0)",
    "bitmap2": "pic24, pic8, <>",
    "bitmap": "pic24, (1, 0, 0), (0, 0, 1)",
    "spheremap": "flat, <>",
    "lightmap": "rle, <10, 20, 30>",
}
for kind, args in backgrounds.items():
    scene("background-" + kind, "background %s, %s;\n" % (kind, args), "m")
scene("background-twice", "background color, (1, 0, 0);\nbackground sky, (1, 1, 1), (0, 0, 1), (0, 1, 0), (0, -1, 0);\n", "g")

mappings = {
    "rect": "(0.5, 0, 0), (0, 0.5, 0), (0, 0, 1)",
    "sphere": "(0, 0, 0), <>",
    "tube": "(0, 0, 0), <0, 90, 0>, 2",
}
for kind, args in mappings.items():
    scene("mapping-" + kind,
          "mapping mk, %s, %s;\ntexture tk, bitmap, mk, pic24;\ntexture tn, bitmapbness, mk, pic8, 0.5;\n"
          "texture tf, bitmap, mk, rle;\nsurface sa, colored, tk;\nsurface sb, shaded, tn;\nsurface sc, colored, tf;\n"
          "surface s, hybrid3, sa, 0.4, sb, 0.3, sc, 0.3;\nbump sb, mk, pic8, 30;\n" % (kind, args),
          "s")

blends = {"total": "", "partial": ", (30, 60, 200)", "none": "", "superficial": ", tb"}
for kind, args in blends.items():
    scene("blend-" + kind, "blend bk, %s%s;\nshape front, sphere, (0.5, 0, -3), 1;\nobject front, base, bk;\n" % (kind, args), "m")

scene("texture-kinds", "texture tc, color, (1, 0, 0);\ntexture tbn, bitmapbness, mr, pic8, 2;\n"
      "surface s1, colored, tbn;\nsurface s2, shaded, tc;\nsurface s, hybridrgb, s1, s2, m, tb;\n", "s")
scene("bump-on-shaded", "surface s, shaded, tb;\nbump s, mr, pic8, 20;\nbump s, mr, pic24, -5;\n", "s")
scene("bump-floatmap", "surface s, shaded, tb;\nbump s, mr, flat, 20;\n", "s")

aa = {
    "default": "antialias 25, 2;",
    "uniform": "antialias uniform, 0.1, 2;",
    "adaptive": "antialias adaptive, 25, 1, 3;",
    "path": "antialias path, 0.1, 1, 3, 0.01;",
    "off": "antialias 25, 0;",
}
for kind, line in aa.items():
    scene("antialias-" + kind, line + "\noversample 0.5;\n", "g")

for kind in ("scanline", "scanrow", "progressive", "random", "other"):
    scene("pixelorder-" + kind, "pixelorder %s;\n" % kind, "base")

scene("camera-envmap", "camera envmap, 4, 2, (0, 0, -10), <>;\n", "m")
scene("camera-mirrored", "camera picture, -4, -3, 4, (0, 0, -10), <0, 0, 30>;\n", "base")
scene("camera-empty", "camera picture, 0, 0, 4, (0, 0, -10), <>;\n", "base")
scene("outputformat-hdr", "outputformat hdr;\n", "base")
scene("outputformat-bmp", "outputformat bmp, 2.2, 1.5;\noutputto \"x.bmp\";\n", "base")

shapes = {
    "wall": "(0, 0, 1), (0, 0, -1)",
    "sphere": "(0, 0, 0), 1",
    "insphere": "(0, 0, 0), 20",
    "triangle": "(-1, -1, 0), (1, -1, 0), (0, 1, 0)",
    "trimesh": "(0, 0, 0), <>, \"missing.lwo\"",
    "inttrimesh": "(0, 0, 0), <>, 0.5, \"missing.lwo\"",
    "tube": "(0, 0, 0), <0, 90, 0>, 1, 2",
    "cone": "(0, 0, 0), <0, 90, 0>, 1, 0.5, 2",
    "paraboloid": "(0, 0, 0), <0, 90, 0>, 1, 0.5, 2",
    "circle": "(0, 0, 0), (0, 0, -1), 1",
    "square": "(-1, -1, 0), (2, 0, 0), (0, 2, 0)",
    "ellipsoid": "(0, 0, 0), <10, 20, 30>, 1, 1.5, 0.5",
    "and2": "sa, sb",
    "or2": "sa, sb",
    "sub2": "sa, sb",
    "box": "(0, 0, 0), <30, 0, 0>, 1, 1, 1",
    "eliptube": "(0, 0, 0), <0, 90, 0>, 2, 1, 2",
    "elipcone": "(0, 0, 0), <0, 90, 0>, 2, 1, 0.5, 2",
    "elipparaboloid": "(0, 0, 0), <0, 90, 0>, 2, 1, 0.5, 2",
    "neg": "sa",
    "sside": "sa",
}
for kind, args in shapes.items():
    body = "shape sa, sphere, (0, 0, 0), 1;\nshape sb, box, (0.5, 0, 0), <>, 1, 1, 1;\n"
    body += "shape s, %s, %s;\nobject s, base, b;\nobject s, g, b;\n" % (kind, args)
    scene("shape-" + kind, body)

settings = [
    "energetic 3;", "recurse 2;", "recurse 0;", "recurse -1;", "arecurse 2;", "statavg 0;", "statavg -3;",
    "maxraycolor (1, 0, 0);", "outsidesize 0.5;", "causticspm 100, 20, 1, 5, 1, 2;",
    "globalpm 100, 20, 1, 5, 1;", "globalpm2 1, 5, 1, 2;", "gradients 0, 0.1;", "gradients2 1, 2;",
    "pmcorner 1, 2;", "squareplanar 0.01, 1, 2;", "planar 0.01, 4, 8;", "otree 3, 1;", "otree 0, 0;",
    "enviroment fade, 20;", "enviroment colorfade, (1, 0.5, 0.5), 20;",
    "lightdefine ld, point, (0, -5, -5), (1, 1, 1);\nenviroment veffect, ld, 1, 2, 3, 4, 5;",
    "enviroment volume, t, 3, 1, 2, 3, 4, 5;",
    "objectset inttrimesh, (0, 0, 0), <>, 0.5, \"missing.lwo\", base, b;",
    "objectset lwo2, (0, 0, 0), <>, \"missing.lwo\";",
]
for i, line in enumerate(settings):
    scene("setting-%02d" % i, line + "\n", "g")

scene("object-clauses", "shape cube, box, (0, 0, 0), <>, 1, 1, 1;\n"
      "object cube, base, b,next, m, b,number, 5, g, b,number, -1, m, b;\n", "base")
scene("values", """varible x, 2*3+sin(0.5)-cos(1)*sqr(4)/tan(0.3)+ctg(0.7)+exp(1)+log(3)-(x/2);
variable y, x;
alias a, x;
varible a, 5;
color c, 1, 0.5, 0.25;
vector v, 1, 2, 3;
axes ax,1,0,0,0,1,0,0,0,1;
axes ay, v, v, v;
eyeaxes ae;
hpbaxes ah, 10, 20, 30;
scale v, 2;
scale c, 0.5;
scale ah, 2;
axesmult ah, <0, 90, 0>;
vecmult v, ah;
vecadd v, (1, 1, 1);
eval scl(v,ah.y)+x;
echo "quoted, text.";
echo bare;
value x;
value v;
value ah;
light point, v, c;
light parallel, ah.y, c;
""", "base", "% a comment\n' another\nrem third\n/ fourth\n/glued\n;\nend\nthis is not read\n")
# Spheres the octree cannot divide, crowding its leaves: nested, duplicated,
# at one spot, overlapping, in tight clusters under a deep tree, and
# see-through spheres among stoppers; a few dozen each, enough for a leaf
# to be worth a grid.
def spheres(name, places, surf="base", blend="b", head=""):
    body = head
    def num(v):  # plain decimals: the scene language has no exponents
        return ("%.12f" % v).rstrip("0").rstrip(".")
    for i, (x, y, z, r) in enumerate(places):
        body += "shape s%d, sphere, (%s, %s, %s), %s;\n" % (i, num(x), num(y), num(z), num(r))
        body += "object s%d, %s, %s;\n" % (i, surf(i) if callable(surf) else surf, blend(i) if callable(blend) else blend)
    scene(name, body)

n = 60
spheres("crowd-nested", [(0, 0, 0, 0.5 + 0.05 * i) for i in range(n)])
spheres("crowd-duplicated", [(-1 if i % 2 else 1, 0, 0, 0.7) for i in range(n)])
spheres("crowd-onespot", [(0, 0, 0, 1)] * n + [(3, 3, 3, 0.1)])
spheres("crowd-overlapping", [((i * 7 % 11) / 11 - 0.5, (i * 5 % 13) / 13 - 0.5, (i * 3 % 7) / 7 - 0.5,
                               0.5 + (i % 9) / 4) for i in range(n)])
spheres("crowd-clusters", [((i % 3 - 1) * 3 + (i * 7 % 5) / 10, (i * 3 % 4) / 10, (i % 3 == 1) * 2 + (i * 11 % 7) / 10,
                            0.6) for i in range(n)], head="otree 10, 4;\n")
spheres("crowd-deep", [((i * 7 % 11) / 11, (i * 5 % 13) / 13, (i * 3 % 7) / 7, 1 + (i % 5)) for i in range(n)],
        head="otree 7, 20;\n")
spheres("crowd-field", [((i % 8) * 0.6 - 2, (i // 8 % 8) * 0.6 - 2, (i // 64) * 0.6, 0.2) for i in range(512)],
        head="otree 2, 14;\n")
spheres("crowd-seethrough", [((i % 4) * 1.2 - 2, (i // 4 % 4) * 1.2 - 2, (i // 16) * 1.2, 0.5 if i % 3 else 0.2)
                             for i in range(64)], surf=lambda i: "base" if i % 3 else "g",
        blend=lambda i: "b" if i % 3 else "clear", head="blend clear, none;\n")
spheres("crowd-tiny", [(1e-7 * (i % 5), 1e-7 * (i % 3), 0, 0.0001 + 0.00001 * i) for i in range(n)],
        head="otree 10, 100;\n")

# Thin layouts, whose leaves list the same spheres across the layout and
# share one grid: a line and a sheet, each sphere as wide as the layout.
spheres("crowd-line", [(0.05 * i - 2.5, 0, 0, 0.05) for i in range(100)], head="otree 2, 14;\n")
spheres("crowd-sheet", [((i % 16) * 0.3 - 2.4, 0.5, (i // 16) * 0.3, 0.15) for i in range(256)], head="otree 2, 14;\n")

# Leaves crowded enough for a grid to pay (hundreds of spheres apart, in a
# field and in a sheet whose stacked leaves share one), copies at a few spots
# inside a ball that no grid can separate, and a cluster whose leaves
# collapse into one at the deepest level.
spheres("crowd-gridfield", [((i % 12) * 0.4 - 2.4, (i // 12 % 12) * 0.4 - 2.4, (i // 144) * 0.4, 0.05)
                            for i in range(1728)], head="otree 2, 14;\n")
spheres("crowd-gridsheet", [((i % 32) * 0.3 - 4.8, 0.5, (i // 32) * 0.3, 0.15) for i in range(1024)],
        head="otree 2, 14;\n")
spheres("crowd-copies-ball", [(0, 0, 0, 50)] + [((i % 3) * 0.8 - 0.8, (i % 3) * 0.4, 0, 0.3) for i in range(200)],
        surf=lambda i: "base" if i else "g")
spheres("crowd-collapse", [(0.01, 0.01, 0.01, 0.01), (15.99, 15.99, 15.99, 0.01)] +
        [(5.8 + 0.001 * (i % 7), 5 + 0.001 * (i % 5), 5, 0.9) for i in range(20)], head="otree 5, 14;\n")

# A closed room with a glass ball: the caustics map keeps only the photons
# the ball sends on.
scene("photons-room", "causticspm 3000, 20, 1, 5, 1, 2;\nsurface cs, cshaded, t;\nlight fadepoint, (1, -1, -1), (1, 1, 1);\n"
      "shape w1, wall, (0, -3, 0), (0, 1, 0);\nshape w2, wall, (-3, 0, 0), (1, 0, 0);\n"
      "shape w3, wall, (3, 0, 0), (-1, 0, 0);\nshape w4, wall, (0, 0, 3), (0, 0, -1);\n"
      "shape w5, wall, (0, 0, -12), (0, 0, 1);\nobject w1, cs, b;\nobject w2, cs, b;\nobject w3, cs, b;\n"
      "object w4, cs, b;\nobject w5, cs, b;\n", surf="g")

print("wrote", len(os.listdir(out)), "seeds to", out)
