#!/usr/bin/env bash
# Whole-scene timings of a large mesh: writes the LWO2 terrain (ten layers,
# no PTAG) with make_mesh_lwo2, then renders it as "trimesh" at 640x480 with
# one point light and no antialiasing pass, and prints the load time (scene
# with the camera pointing away: reading, building, indexing) and the render
# time. With "objectset" in its arguments it also times the object set of
# kind lwo2 over the same file. Not a test.
#   bench/mesh_scene.sh path/to/Pellar path/to/make_mesh_lwo2 [FACES] [objectset]
set -euo pipefail
exe=$(readlink -f "$1")
gen=$(readlink -f "$2")
faces=${3:-1000000}
with_set=${4:-}
work=$(mktemp -d)
[ -n "${KEEP:-}" ] && echo "work: $work" || trap 'rm -rf "$work"' EXIT

made=$("$gen" "$faces" "$work/terrain.lwo")
echo "faces: $made"

scene() { # shape line, camera target height
  cat <<SCN
camera picture, 640, 480, 600, (0, -700, -1200), <0, -25, 0>;
outputto "mesh.bmp";
antialias 1, 0;
background color, (0.2, 0.3, 0.5);
texture sand, color, (0.8, 0.7, 0.5);
surface ground, shaded, sand;
blend solid, total;
$1
light point, (-600, -1500, -900), (1, 1, 1);
SCN
}

timed() { # label scene-file
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$work" && "$exe" "$2" > "$work/out.txt")
  t1=$(date +%s.%N)
  awk -v l="$1" -v a="$t0" -v b="$t1" 'BEGIN { printf "%-34s %7.2f s\n", l, b - a }'
}

# The same scene, once with the picture shrunk to one pixel looking away:
# its time is the load (and index) time.
scene 'shape t, trimesh, (0,0,0), <0,0,0>, "terrain.lwo";
object t, ground, solid;' > "$work/trimesh.scn"
sed 's/^camera picture, 640, 480,/camera picture, 1, 1,/; s/<0, -25, 0>/<180, 80, 0>/' "$work/trimesh.scn" > "$work/trimesh_load.scn"
timed "trimesh load" trimesh_load.scn
timed "trimesh load + render 640x480" trimesh.scn

if [ "$with_set" = objectset ]; then
  scene 'objectset lwo2, (0,0,0), <0,0,0>, "terrain.lwo";' > "$work/oset.scn"
  sed 's/^camera picture, 640, 480,/camera picture, 1, 1,/; s/<0, -25, 0>/<180, 80, 0>/' "$work/oset.scn" > "$work/oset_load.scn"
  timed "objectset lwo2 load" oset_load.scn
  timed "objectset lwo2 load + render" oset.scn
fi
