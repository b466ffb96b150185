#!/usr/bin/env python3
# Times the steps of the radiosity stage and the render of one scene from
# the moments their console lines appear.
#   sh bench/make_radiosity_scene.sh 13.8 > room.scn
#   python3 bench/radiosity_steps.py build/Pellar room.scn
# The sizes 31.5, 21, 13.8 and 9.4 give about 500, 1000, 2000 and 4000
# patches after merging.
import subprocess
import sys
import time

exe, scene = sys.argv[1], sys.argv[2]
steps = [b"*** Decompozing scene.", b"*** Searching for doublets.", b"*** Computing energetic coefficients",
         b"*** Computing iterations.", b"*** Done", b"*** Frame rendering done."]
start = time.time()
run = subprocess.Popen([exe, scene, "radiosity_steps.bmp"], stdout=subprocess.PIPE)
seen, text, count = {}, b"", ""
while True:
    c = run.stdout.read(1)
    if not c:
        break
    text += c
    for s in steps:
        if s not in seen and text.endswith(s):
            seen[s] = time.time() - start
    if c == b"\n" and steps[2] in seen and not count:
        count = text[text.rfind(b"N="):].strip().decode()
run.wait()
end = time.time() - start
if run.returncode != 0 or steps[4] not in seen:
    sys.exit("the run failed")
t = [seen[s] for s in steps[:5]]
print(f"{count}: patches {t[1] - t[0]:.3f}s doublets {t[2] - t[1]:.3f}s coefficients {t[3] - t[2]:.3f}s "
      f"sweeps {t[4] - t[3]:.3f}s stage {t[4] - t[0]:.3f}s render {end - t[4]:.3f}s")
