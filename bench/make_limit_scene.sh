#!/usr/bin/env bash
# The scene of the lower-bound comparison: the spheres and the floor of
# make_scene.sh N, seen by the same camera at 1920x1440 (the same view), lit
# by one point light and nothing else, without antialiasing.
#   bench/make_limit_scene.sh N
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
"$here/make_scene.sh" "$1" | awk '
  /^camera picture/ { sub(/640, 480, 600/, "1920, 1440, 1800"); print; next }
  /^outputto/ { print; print "antialias 25, 0;"; next }
  /^light ambient/ || /^light parallel/ { next }
  /^light point, \(900/ { next }
  { print }'
