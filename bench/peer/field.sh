#!/usr/bin/env bash
# Writes one side of a sphere-field pair to standard output, for peer.sh.
#   bench/peer/field.sh pellar|pov N [mix]
# The Pellar side is bench/make_scene.sh with the edge antialiasing pass
# switched off (POV-Ray renders with -A); the POV-Ray side is the same
# scene written out by hand: same camera, spheres, floor, lights and
# background, with Pellar's y axis (pointing down) turned into POV-Ray's
# (pointing up), so a Pellar point (x, y, z) is POV-Ray's <x, -y, z>.
# With "mix", every seventh sphere is a mirror or a glass ball (index of
# refraction 1.5) in turn: spheres 0, 14, 28, ... mirrors, 7, 21, 35, ...
# glass. Pellar's glass lets the light of the lamps through (blend "clear",
# as a POV-Ray object with a fully filtering pigment does); mirrors cast a
# shadow on both sides. Both sides trace up to 10 levels deep (Pellar's
# default "recurse", POV-Ray's max_trace_level 10).
set -euo pipefail
side=$1
n=$2
mix=${3:-}
here=$(dirname "$(readlink -f "$0")")

case $side in
pellar)
  echo "antialias 1000000, 1;"
  if [ -n "$mix" ]; then
    "$here/../make_scene.sh" "$n" "surface mirror, metalic;" | awk '
      /^blend solid/ { print; print "surface glassy, glass, 1.5;";
                       print "blend clear, none;"; next }
      /^object s[0-9]+, mirror, solid;/ {
        k = substr($2, 2) + 0;
        if (k % 14 == 7) { printf "object s%d, glassy, clear;\n", k; next } }
      { print }'
  else
    "$here/../make_scene.sh" "$n" ""
  fi
  ;;
pov)
  # The spheres are read from the Pellar side's own lines, so both sides
  # place them by one rule.
  "$here/../make_scene.sh" "$n" "" | awk -v mix="$mix" 'BEGIN {
    # Pellar: camera picture, 640, 480, 600, (0, -500, -1500), <0, -15, 0>:
    # the picture plane lies 600 pixels ahead, so the POV-Ray vectors carry
    # the sizes in pixels; pitch -15 looks down by 15 degrees, along Pellar
    # (0, sin 15, cos 15).
    c = cos(15 * 3.14159265358979 / 180); s = sin(15 * 3.14159265358979 / 180);
    print "#version 3.7;";
    print "global_settings { assumed_gamma 1.0 max_trace_level 10 ambient_light rgb 1 }";
    printf "camera { perspective location <0, 500, -1500> right <640, 0, 0> up <0, 480, 0>\n";
    printf "  direction <0, 0, 600> look_at <0, %.6f, %.6f> }\n", 500 - 1000 * s, -1500 + 1000 * c;
    print "background { rgb <0.2, 0.3, 0.5> }";
    print "#declare Ball = texture { pigment { rgb <0.9, 0.3, 0.2> } finish { ambient 0.1 diffuse 1 } }";
    print "#declare Mirror = texture { pigment { rgb 0 } finish { ambient 0 diffuse 0 reflection { 1 } } }";
    print "#declare Glass = material { texture { pigment { rgbf 1 } finish { ambient 0 diffuse 0 } } interior { ior 1.5 } }";
    print "plane { y, 0 texture { pigment { rgb 0.8 } finish { ambient 0.1 diffuse 1 } } }";
  }
  # shape sI, sphere, (x, y, z), r;
  /^shape s[0-9]+, sphere, / {
    i = substr($2, 2) + 0;
    split($0, f, /[(),; ]+/);
    if (mix != "" && i % 14 == 0) m = "texture { Mirror }";
    else if (mix != "" && i % 7 == 0) m = "material { Glass }";
    else m = "texture { Ball }";
    printf "sphere { <%.3f, %.3f, %.3f>, %.3f %s }\n", f[4], -f[5], f[6], f[7], m;
  }
  END {
    # Pellar has no distance fall-off on "light point", nor has POV-Ray by
    # default. The parallel lamp travels along Pellar (0.3, -1, 0.2), that is
    # upwards, so on both sides the floor shadows it everywhere above it.
    print "light_source { <-800, 1500, -900> rgb 0.5 }";
    print "light_source { <900, 1200, -600> rgb 0.3 }";
    print "light_source { <-3000, -10000, -2000> rgb 0.2 parallel point_at <0, 0, 0> }";
  }'
  ;;
*)
  echo "usage: $0 pellar|pov N [mix]" >&2; exit 2 ;;
esac
